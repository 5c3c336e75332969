// vcam's scene rendered one pixel at a time, as before its rows were vectorised: the same
// signature and meaning as vcam/scene.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace depthscope::vcam::reference {

void RenderSceneDepth(double seconds, bool staticScene, uint32_t width, uint32_t height,
                      uint16_t* out, size_t pitchBytes);
void RenderSceneColourBgra(double seconds, bool staticScene, uint32_t width, uint32_t height,
                           uint8_t* out, size_t pitchBytes);

}  // namespace depthscope::vcam::reference
