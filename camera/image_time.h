// When a frame's image was taken: the one place a frame's time comes from, so that a time the
// runtime stamps on its images replaces the fetch time here alone.
#pragma once

#include "camera/frame.h"
#include "pipeline/frame_source.h"

namespace depthscope {

// Today the wall clock at the call, made while the image is handed over: the runtime's
// images carry no stamp.
FrameTime ImageTime(const LockedImage& image);

}  // namespace depthscope
