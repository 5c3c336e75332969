// The 256 colours of the turbo map, made at compile time from the published polynomial
// approximation of turbo (a degree-5 polynomial per channel over 0..1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace depthscope::imaging {

// Red, green, blue, alpha.
using TurboColour = std::array<uint8_t, 4>;

namespace detail {

// Coefficients of x^0 .. x^5.
inline constexpr std::array<double, 6> kTurboRed = {0.13572138,   4.61539260,    -42.66032258,
                                                    132.13108234, -152.94239396, 59.28637943};
inline constexpr std::array<double, 6> kTurboGreen = {0.09140261,   2.19418839, 4.84296658,
                                                      -14.18503333, 4.27729857, 2.82956604};
inline constexpr std::array<double, 6> kTurboBlue = {0.10667330,   12.64194608,  -60.58204836,
                                                     110.36276771, -89.90310912, 27.34824973};

// The channel at x in 0..1 as a byte: clamped to 0..1, times 255, rounded to nearest.
constexpr uint8_t TurboChannel(const std::array<double, 6>& coefficients, double x) {
  double value = 0.0;
  for (size_t k = coefficients.size(); k-- > 0;) value = value * x + coefficients[k];
  value = value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value);
  return static_cast<uint8_t>(value * 255.0 + 0.5);
}

constexpr std::array<TurboColour, 256> MakeTurboPalette() {
  std::array<TurboColour, 256> palette{};
  for (size_t k = 0; k < palette.size(); ++k) {
    const double x = static_cast<double>(k) / 255.0;
    palette[k] = {TurboChannel(kTurboRed, x), TurboChannel(kTurboGreen, x),
                  TurboChannel(kTurboBlue, x), 255};
  }
  return palette;
}

}  // namespace detail

// Entry k is turbo at k / 255.
inline constexpr std::array<TurboColour, 256> kTurboPalette = detail::MakeTurboPalette();

}  // namespace depthscope::imaging
