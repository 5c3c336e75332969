// A recording's depth and colour frames, played through the same playback as the viewer's
// --play: depthscope's folders, public RGB-D sequences, Kinect dump folders, .oni files.
//   for (const depthscope::Frame& frame :
//   depthscope::Recording("../shared/data/rgbd/tum_fr1_desk"))
// The range ends at the recording's end.
//
// Ownership, threads, iteration and errors while reading: camera/frame_sequence.h.
#pragma once

#include <optional>
#include <string>

#include "depthscope/camera/frame_sequence.h"
#include "depthscope/camera/frame_size.h"

namespace depthscope {

// The streams to read: kRecordedSize (the recording's own size), a (width, height) it offers
// (320x240 of a 640x480 recording reads every other sample, as the viewer shows it), or
// std::nullopt to skip one.
struct RecordingOptions {
  std::optional<FrameSize> depth = kRecordedSize;
  std::optional<FrameSize> colour = kRecordedSize;
  // At the recorded pace (the viewer's), or as fast as frames decode.
  bool realtime = true;
};

class Recording : public FrameSequence {
 public:
  // Opens `path` (UTF-8) with a pipeline per stream. Blocking: checks the path, reads the
  // configuration store, loads the core library and opens the recording. Throws
  // std::invalid_argument when neither stream is asked for or a size is negative; CameraError
  // with the viewer's diagnostics when the path cannot be played (missing, not a recording:
  // kStatusFailed), there is no runtime (kStatusFailed) or the recording has no such stream
  // (kStatusLocateFailed).
  explicit Recording(const std::string& path, const RecordingOptions& options = {});
};

}  // namespace depthscope
