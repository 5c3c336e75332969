// The frames the device model's cameras deliver: a known pattern per format, so that a test
// can tell what the back end made of them. Frame n of a raw format carries n in its first
// sample (depth, Y16) or first byte (YUYV, GREY, Y8I's left image), so that dropped frames
// show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace depthscope::v4l2model {

// Depth sample (x, y) of frame n, in millimetres.
inline uint16_t DepthAt(uint32_t x, uint32_t y, uint32_t n) {
  if (x == 0 && y == 0) return static_cast<uint16_t>(n);
  return static_cast<uint16_t>(500 + (x * 3 + y * 5 + n * 7) % 4000);
}

// Byte i (of Y0 U Y1 V) of pixel pair `pair` in row y of frame n: mid-range values.
inline uint8_t YuyvAt(uint32_t pair, uint32_t i, uint32_t y, uint32_t n) {
  if (pair == 0 && i == 0 && y == 0) return static_cast<uint8_t>(n);
  return static_cast<uint8_t>(32 + (pair * 5 + i * 41 + y * 3 + n) % 180);
}

// Infrared grey byte (x, y) of frame n (GREY, and the left image of Y8I).
inline uint8_t GreyAt(uint32_t x, uint32_t y, uint32_t n) {
  if (x == 0 && y == 0) return static_cast<uint8_t>(n);
  return static_cast<uint8_t>(16 + (x * 7 + y * 3 + n) % 224);
}

// The right image of Y8I: unlike the left anywhere, so that taking it shows.
inline uint8_t RightGreyAt(uint32_t x, uint32_t y, uint32_t n) {
  return static_cast<uint8_t>(255 - GreyAt(x, y, n));
}

// Infrared 16-bit sample (x, y) of frame n (Y16): values over the whole range.
inline uint16_t Grey16At(uint32_t x, uint32_t y, uint32_t n) {
  if (x == 0 && y == 0) return static_cast<uint16_t>(n);
  return static_cast<uint16_t>(x * 131 + y * 257 + n * 11);
}

// The still picture the MJPG modes encode (B, G, R, A per pixel): smooth, so that JPEG keeps
// it within a few levels.
inline void PictureBgra(uint32_t width, uint32_t height, uint8_t* out) {
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = out + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = static_cast<uint8_t>(40 + 160 * x / width);
      p[1] = static_cast<uint8_t>(40 + 160 * y / height);
      p[2] = static_cast<uint8_t>(120);
      p[3] = 255;
    }
  }
}

}  // namespace depthscope::v4l2model
