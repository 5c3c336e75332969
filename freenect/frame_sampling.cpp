#include "freenect/frame_sampling.h"

#include <cstring>

namespace depthscope::kinect {

namespace {

// One row of every other pixel; a fixed pixel size makes each copy one load and one store.
template <typename Pixel>
void CopyEveryOther(const uint8_t* row, uint32_t width, uint8_t* to) {
  for (uint32_t x = 0; x < width; ++x) {
    Pixel p;
    std::memcpy(&p, row + 2 * x * sizeof(Pixel), sizeof(Pixel));
    std::memcpy(to + x * sizeof(Pixel), &p, sizeof(Pixel));
  }
}

struct Rgb {
  uint8_t c[3];
};

}  // namespace

void CopySampled(const uint8_t* from, uint32_t fromWidth, uint32_t bytes, uint32_t width,
                 uint32_t height, uint32_t step, uint8_t* to, size_t pitch) {
  const size_t fromPitch = static_cast<size_t>(fromWidth) * bytes;
  for (uint32_t y = 0; y < height; ++y, to += pitch) {
    const uint8_t* row = from + static_cast<size_t>(y) * step * fromPitch;
    if (step == 1) {
      std::memcpy(to, row, static_cast<size_t>(width) * bytes);
    } else if (bytes == 2) {
      CopyEveryOther<uint16_t>(row, width, to);
    } else if (bytes == 3) {
      CopyEveryOther<Rgb>(row, width, to);
    } else {
      for (uint32_t x = 0; x < width; ++x)
        std::memcpy(to + x * bytes, row + x * step * bytes, bytes);
    }
  }
}

}  // namespace depthscope::kinect
