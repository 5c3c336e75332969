// Depth frames to points in metres, and the colour a second camera sees at each point: the
// kernels of the third dimension.
//
// As in image_ops.h: the functions in depthscope::imaging are vectorised with the instruction
// set chosen at run time, those in depthscope::imaging::reference the plainest form, and the
// tests hold the fast ones to them bit for bit (the same float operations in the same order,
// no fused multiply-add).
//
// Axes: x right, y down, z forward, in metres; a pixel's centre is at its integer coordinates.
// A lens's rays are worked out once (RayTable, which allocates) and then reused for every
// frame; the per-frame functions are synchronous, allocate nothing and keep no state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace depthscope::imaging {

// A pinhole camera and its lens distortion, in pixels of a `width` x `height` picture.
struct PinholeLens {
  uint32_t width = 0;
  uint32_t height = 0;
  float fx = 0, fy = 0, cx = 0, cy = 0;
  // Brown-Conrady k1, k2, p1, p2, k3; all zero for a lens without distortion.
  std::array<float, 5> distortion{};
};

// The direction of each pixel's ray as (x / z, y / z). Without distortion it is separable (a
// column's x / z and a row's y / z, some kilobytes); with distortion each pixel has its own,
// the distortion undone by fixed-point iteration in double precision.
class RayTable {
 public:
  // An empty table (no pixels) when the lens has no size or a focal length that is not
  // positive.
  explicit RayTable(const PinholeLens& lens);

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  bool Separable() const { return separable_; }
  // Separable: x / z of column u is X()[u], y / z of row v is Y()[v]. Otherwise the pixel
  // (u, v)'s are X()[v * width + u] and Y()[v * width + u].
  const float* X() const { return x_.data(); }
  const float* Y() const { return y_.data(); }

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool separable_ = true;
  std::vector<float> x_;
  std::vector<float> y_;
};

// The points of a depth frame of the table's size (16-bit samples, rows `pitch` bytes apart,
// at even addresses): z = sample * metresPerUnit, x and y along the pixel's ray. Samples of 0
// (no reading) are left out; the rest come in row-major pixel order as x, y, z floats. `points`
// holds room for width * height points (the vector version writes whole vectors within it).
// Returns the number of points written; 0 when depth or points is null.
size_t DepthToPoints(const RayTable& rays, const uint8_t* depth, size_t pitch, float metresPerUnit,
                     float* points);

// The depth camera's pose in the colour camera's axes: p_colour = rotation * p + translation.
struct RigidTransform {
  std::array<float, 9> rotation{1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  std::array<float, 3> translation{};                        // metres
};

// The colour of each of `count` points (x, y, z floats in the depth camera's axes): the point
// moved into the colour camera's axes, projected through `lens` (its distortion applied) and
// rounded to the nearest pixel (ties to even) of `bgra` (4-byte pixels, rows `pitch` bytes
// apart, both multiples of 4). A point behind the camera or outside its picture gets 0
// (transparent black). Nothing is written when a pointer is null.
void ColourOfPoints(const float* points, size_t count, const RigidTransform& depthToColour,
                    const PinholeLens& lens, const uint8_t* bgra, size_t pitch, uint32_t* colours);

namespace reference {

size_t DepthToPoints(const RayTable& rays, const uint8_t* depth, size_t pitch, float metresPerUnit,
                     float* points);

void ColourOfPoints(const float* points, size_t count, const RigidTransform& depthToColour,
                    const PinholeLens& lens, const uint8_t* bgra, size_t pitch, uint32_t* colours);

}  // namespace reference

}  // namespace depthscope::imaging
