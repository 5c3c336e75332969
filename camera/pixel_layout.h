// How a colour pixel's bytes are laid out.
#pragma once

#include <cstdint>

namespace depthscope {

enum class PixelLayout {
  kBgra,  // four bytes a pixel: blue, green, red, then alpha (opaque)
};

constexpr int32_t BytesPerPixel(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::kBgra:
      return 4;
  }
  return 0;
}

}  // namespace depthscope
