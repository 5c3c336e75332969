// The 3D view's virtual camera: orbit, pan and zoom around a point ahead of the depth camera,
// and the matrices that draw the points through it. Pure math: no OpenGL, no state beyond the
// pose, so it is tested without a window.
//
// Axes as imaging/depth_points.h: x right, y down, z forward, metres. The camera's own pose is
// the depth camera's: at the origin, looking down +z; Reset returns to it exactly.
#pragma once

#include <array>

#include "imaging/depth_points.h"

namespace depthscope::panel {

// A 4 x 4 matrix in OpenGL's column-major order.
using Matrix4 = std::array<float, 16>;

class OrbitCamera {
 public:
  static constexpr float kRadiansPerPixel = 0.01f;
  static constexpr float kPivotMetres = 2.0f;  // the orbit's centre on the axis at reset
  static constexpr float kMaxPitch = 1.5f;     // radians, short of looking straight down
  static constexpr float kMinDistance = 0.1f;  // metres from the pivot
  static constexpr float kMaxDistance = 20.0f;
  static constexpr float kZoomPerStep = 0.9f;  // distance factor of one scroll step in

  // Turns around the pivot: right drags turn the scene right (yaw), down drags tilt it down.
  void Orbit(float dxPixels, float dyPixels);
  // Moves the pivot across the view so that the scene at the pivot's depth follows the
  // pointer; `focalPixels` is the view's focal length in window pixels.
  void Pan(float dxPixels, float dyPixels, float focalPixels);
  // Scroll steps: positive comes closer; the distance stays within its limits.
  void Zoom(float steps);
  void Reset();

  float Yaw() const { return yaw_; }
  float Pitch() const { return pitch_; }
  float Distance() const { return distance_; }
  const std::array<float, 3>& Pivot() const { return pivot_; }

  // Depth-camera axes to OpenGL's eye axes (y up, looking down -z).
  Matrix4 ModelView() const;

 private:
  float yaw_ = 0.0f;
  float pitch_ = 0.0f;
  float distance_ = kPivotMetres;
  std::array<float, 3> pivot_{0.0f, 0.0f, kPivotMetres};
};

// The projection that puts a point seen by `lens` on its own pixel of a viewport showing the
// lens's whole picture (pixel edges at the viewport's), mirrored as the pictures are.
Matrix4 LensProjection(const imaging::PinholeLens& lens, float nearMetres, float farMetres,
                       bool mirrorHorizontal, bool mirrorVertical);

// What the pointer did in one frame, in window pixels.
struct PointerInput {
  float x = 0.0f;
  float y = 0.0f;
  float dx = 0.0f;
  float dy = 0.0f;
  std::array<bool, 3> down{};  // left, right, middle
  // Where each button went down last (held or not).
  std::array<float, 3> pressedX{};
  std::array<float, 3> pressedY{};
  float wheel = 0.0f;  // scroll steps
};

// The view's place in the window.
struct ViewRegion {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool Contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
};

// Left drag orbits, right or middle drag pans, scroll zooms; a drag counts only when its button
// went down inside the region, scroll only over it.
void FollowPointer(OrbitCamera& camera, const PointerInput& pointer, const ViewRegion& region,
                   float focalPixels);

}  // namespace depthscope::panel
