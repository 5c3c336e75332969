#include "camera/image_time.h"

namespace depthscope {

FrameTime ImageTime(const LockedImage& /*image*/) {
  return std::chrono::system_clock::now();
}

}  // namespace depthscope
