// A depth image's samples, lent: unsigned 16-bit, 0 where there is no reading, rows
// StrideBytes() apart (which may exceed Width() samples: rows can be padded).
//
// Ownership: the view owns nothing; the pixels belong to whoever lent it (a Frame's are valid
// until its sequence moves to the next frame or closes).
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>

namespace depthscope {

class DepthView {
 public:
  DepthView() = default;
  // `samples`: row 0; `strideBytes`: from one row to the next, a multiple of two.
  DepthView(const uint16_t* samples, int32_t width, int32_t height, size_t strideBytes)
      : samples(samples), width(width), height(height), strideBytes(strideBytes) {}

  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
  size_t StrideBytes() const { return strideBytes; }
  // No image: the stream was not read.
  bool Empty() const { return samples == nullptr; }

  // Row `y` (0 at the top), Width() samples.
  std::span<const uint16_t> Row(int32_t y) const {
    assert(y >= 0 && y < height);
    const auto* row =
        reinterpret_cast<const uint8_t*>(samples) + static_cast<size_t>(y) * strideBytes;
    return {reinterpret_cast<const uint16_t*>(row), static_cast<size_t>(width)};
  }
  // The sample at column `x`, row `y`.
  uint16_t At(int32_t x, int32_t y) const {
    assert(x >= 0 && x < width);
    return Row(y)[static_cast<size_t>(x)];
  }

 private:
  const uint16_t* samples = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t strideBytes = 0;
};

}  // namespace depthscope
