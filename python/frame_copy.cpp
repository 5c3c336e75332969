#include "python/frame_copy.h"

#include <cstddef>

namespace depthscope::python {

void BgraToRgb(const uint8_t* source, int32_t sourcePitch, uint8_t* destination, int32_t width,
               int32_t height) {
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = source + static_cast<ptrdiff_t>(y) * sourcePitch;
    uint8_t* out = destination + static_cast<ptrdiff_t>(y) * width * 3;
    for (int32_t x = 0; x < width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
}

void RgbToBgra(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height) {
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < pixels; ++i, source += 3, destination += 4) {
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = source[0];
    destination[3] = 255;
  }
}

}  // namespace depthscope::python
