// The ball's pixels along one row of the scene, the one part of it shaded pixel by pixel: a
// ray through each pixel centre meets the sphere or misses it. Vectorised with the instruction
// set chosen at run time; every lane takes the same double-precision steps, in the same order,
// as scene_reference's one pixel at a time, so the pixels are the same bit for bit.
#pragma once

#include <cstdint>

namespace depthscope::vcam {

// The row's ray slope and the numbers every pixel of it shares.
struct BallRow {
  double cx, fx;      // the camera's horizontal centre and focal length, in pixels
  double dy;          // the row's vertical ray slope
  double x, y, z, r;  // the ball's centre and radius, in metres
  double cc;          // x*x + y*y + z*z - r*r
};

// Pixels u0..u1-1 of a depth row: a sample becomes the ball's distance (mm, rounded as
// std::lround, clamped to 1..65535) where the ball is hit and nearer.
void BallDepthRow(const BallRow& ball, int32_t u0, int32_t u1, uint16_t* row);

// Pixels u0..u1-1 of a BGRA row: the ball's colour (b, g, r) shaded by how squarely the surface
// faces the camera, alpha 255, where the ball is hit.
void BallColourRow(const BallRow& ball, const uint8_t colour[3], int32_t u0, int32_t u1,
                   uint8_t* row);

}  // namespace depthscope::vcam
