// The device that plays an RGB-D folder back, as the provider kit asks for it: one device whose
// streams are the folder's tracks (stream.h), each offered at the recording's size and at half
// of it.
//
// Streams: depth (format 0x20000, raw samples, never rescaled) and colour (0x10002, BGRA
// converted from the PNG's RGB, alpha 255), as the folder has them; profile 0 is the
// recording's size and current when the stream is made, profile 1 half of it, whose sample
// (x, y) is the recording's sample (2x, 2y). Reads deliver the track's frames in timestamp
// order and complete with -3 after the last. Each image's capture time (CamCaptureTime) is its
// frame's stamp in the list, on the wall clock, to the microsecond (a dump's record seconds).
//
// Device properties (QueryProperty / SetProperty; any other label gives -102):
//   0x4000004 real-time pace: 1 (default) completes each read when its frame is due, the
//             timestamps' distances after the first frame read; 0 as soon as it is decoded.
//   0x4000001 pause: 1 makes reads deliver the frame at the position again and again,
//             without moving on (one frame period apart with real-time pace); 0 resumes.
//   0x4000002 frame position: the index in its list of the frame the next read delivers;
//             setting it (0 or more; past the end means the end of the stream) moves every
//             stream there. Reads of the stream read most recently are what it reports.
//   0x4000003 frame count (read only): the frames the depth list names; -102 without depth.
//   0x20001   depth unit in micrometres (read only): 1e6 / the recording's depth scale.
//   0x20002   the no-reading depth value (read only): 0.
// Changing pace, pause or position restarts the pace from the next frame delivered.
//
// Threads: each stream has a worker thread of its own that decodes the frames and completes
// the reads; every other operation runs on the caller's thread. Releasing a stream blocks
// until its worker ends: a read waiting for its time completes at once, reads not begun
// complete with -3. A stream cuts its reads short (CamReadInterrupt) at once, the one being
// decoded as soon as it is; a frame cut short is delivered by the next read.
#pragma once

#include <memory>

#include "playback/playback_source.h"
#include "provider_kit/provider_kit.h"

namespace depthscope::playback {

// The one device over `source`, named "depthscope playback: FOLDER".
std::shared_ptr<kit::CaptureBackend> MakePlaybackFolder(std::shared_ptr<PlaybackSource> source);

}  // namespace depthscope::playback
