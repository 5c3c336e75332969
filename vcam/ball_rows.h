// The ball's pixels along one row of the scene, the one part of it shaded pixel by pixel: a
// ray through each pixel centre meets the sphere or misses it. Vectorised with the instruction
// set chosen at run time; every lane takes the same double-precision steps, in the same order,
// as scene_reference's one pixel at a time, so the pixels are the same bit for bit.
#pragma once

#include <array>
#include <cstdint>

namespace depthscope::vcam {

// The rays' horizontal slopes (u + 0.5 - cx) / fx over the ball's columns u0..u1-1, which all
// its rows share: one division per column a frame, not one per pixel. Padded past u1 for the
// last vector of a row.
struct BallColumns {
  static constexpr int32_t kMaxColumns = 4096;
  static constexpr int32_t kPadding = 16;  // at least the double lanes of any target
  int32_t u0 = 0, u1 = 0;
  std::array<double, kMaxColumns + kPadding> slopes{};
};

// Columns u0..u1-1 (0 <= u0, u1 - u0 <= kMaxColumns) of a camera with centre cx and focal
// length fx, in pixels.
void FillBallColumns(double cx, double fx, int32_t u0, int32_t u1, BallColumns* columns);

// The row's ray slope and the numbers every pixel of it shares.
struct BallRow {
  double dy;          // the row's vertical ray slope
  double x, y, z, r;  // the ball's centre and radius, in metres
  double cc;          // x*x + y*y + z*z - r*r
};

// Pixels columns.u0..columns.u1-1 of a depth row: a sample becomes the ball's distance (mm, rounded
// as std::lround, clamped to 1..65535) where the ball is hit and nearer.
void BallDepthRow(const BallRow& ball, const BallColumns& columns, uint16_t* row);

// Pixels columns.u0..columns.u1-1 of a BGRA row: the ball's colour (b, g, r) shaded by how squarely
// the surface faces the camera, alpha 255, where the ball is hit.
void BallColourRow(const BallRow& ball, const BallColumns& columns, const uint8_t colour[3],
                   uint8_t* row);

}  // namespace depthscope::vcam
