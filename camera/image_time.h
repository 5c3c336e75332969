// When a frame's image was taken, on the wall clock: the one place a frame's time comes from.
#pragma once

#include "camera/frame.h"
#include "pipeline/frame_source.h"

namespace depthscope {

// The runtime's capture time when it is on the wall clock (playback's recorded stamps, vcam);
// else the wall-clock time the frame was fetched, since a camera's own clock (its start, the
// host's boot) names no date that a system_clock point could hold.
FrameTime ImageTime(const LockedImage& image);

}  // namespace depthscope
