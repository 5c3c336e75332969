#pragma once

#include <algorithm>
#include <cstdint>

namespace depthscope::toolkit {

// An 8-bit colour with alpha.
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  // Grey level and alpha, each clamped to 0..255.
  static constexpr Rgba Grey(int level, int alpha = 255) {
    const auto l = static_cast<std::uint8_t>(std::clamp(level, 0, 255));
    return Rgba{l, l, l, static_cast<std::uint8_t>(std::clamp(alpha, 0, 255))};
  }

  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

}  // namespace depthscope::toolkit
