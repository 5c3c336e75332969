#include "python/frame_copy.h"

#include <libyuv.h>

namespace depthscope::python {

// libyuv's ARGB is B, G, R, A in memory and its RAW is R, G, B: one vectorised pass each.
void BgraToRgb(const uint8_t* source, int32_t sourcePitch, uint8_t* destination, int32_t width,
               int32_t height) {
  libyuv::ARGBToRAW(source, sourcePitch, destination, width * 3, width, height);
}

void RgbToBgra(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  libyuv::RAWToARGB(source, width * 3, destination, width * 4, width, height);
}

}  // namespace depthscope::python
