// Wraps the image and the sync point of one live read, so that the frame reaches the recorder
// once it is complete and its reader lets go of it: when the last of the two wrappers is
// released (the pipeline's FinishFrame or Stop), a completed, successful frame is locked,
// copied into the recorder's queue under its stamp (recording_stamp.h: its capture time on the
// wall clock, else when the reader first saw it complete) and unlocked, and the live objects
// are released. Everything
// else is forwarded unchanged.
//
// Threads: the wrappers run on the reader's thread; the copy happens inside its Release.
#pragma once

#include <memory>

#include "capture/recording/frame_recorder.h"
#include "rgbd_files/rgbd_folder.h"
#include "runtime/cam_interfaces.h"

namespace depthscope::recording {

// Replaces the new references in `*image` and `*syncPoint` (both set, as a successful read
// leaves them) by wrappers that own them. The recorder is kept alive by the wrappers.
void WrapForRecording(std::shared_ptr<FrameRecorder> recorder, rgbd::StreamKind kind,
                      CamImage** image, CamScheduler::SyncPoint** syncPoint);

}  // namespace depthscope::recording
