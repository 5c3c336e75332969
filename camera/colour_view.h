// A colour image's pixels, lent: Layout() says the bytes of each pixel, rows StrideBytes()
// apart (which may exceed Width() pixels: rows can be padded).
//
// Ownership: the view owns nothing; the pixels belong to whoever lent it (a Frame's are valid
// until its sequence moves to the next frame or closes).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

#include "depthscope/camera/pixel_layout.h"

namespace depthscope {

class ColourView {
 public:
  ColourView() = default;
  // `bytes`: row 0; `strideBytes`: from one row to the next.
  ColourView(const uint8_t* bytes, int32_t width, int32_t height, size_t strideBytes,
             PixelLayout layout)
      : bytes(bytes), width(width), height(height), strideBytes(strideBytes), layout(layout) {}

  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  size_t StrideBytes() const { return strideBytes; }
  PixelLayout Layout() const { return layout; }
  // No image: the stream was not read.
  bool Empty() const { return bytes == nullptr; }

  // Row `y` (0 at the top): Width() pixels of BytesPerPixel(Layout()) bytes each.
  std::span<const uint8_t> Row(int32_t y) const {
    assert(y >= 0 && y < height);
    return {bytes + static_cast<size_t>(y) * strideBytes,
            static_cast<size_t>(width) * static_cast<size_t>(BytesPerPixel(layout))};
  }
  // The bytes of the pixel at column `x`, row `y`, in Layout()'s order.
  std::span<const uint8_t> Pixel(int32_t x, int32_t y) const {
    assert(x >= 0 && x < width);
    const auto size = static_cast<size_t>(BytesPerPixel(layout));
    return Row(y).subspan(static_cast<size_t>(x) * size, size);
  }

 private:
  const uint8_t* bytes = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t strideBytes = 0;
  PixelLayout layout = PixelLayout::kBgra;
};

}  // namespace depthscope
