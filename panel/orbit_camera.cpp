/*
 * Holds a view as two angles, a distance and a pivot, and turns it into OpenGL matrices.
 * FollowPointer passes one frame's pointer motion to Orbit, Pan and Zoom, and ModelView reads the
 * pose they leave. Pan and ModelView build the same rotation, which is what keeps a pan aligned
 * with the picture on screen.
 */
#include "panel/orbit_camera.h"

#include <algorithm>
#include <cmath>

namespace depthscope::panel {

namespace {

// Rotation (row-major) of yaw about y, then pitch about x.
std::array<float, 9> Rotation(float yaw, float pitch) {
  const float cy = std::cos(yaw);
  const float sy = std::sin(yaw);
  const float cp = std::cos(pitch);
  const float sp = std::sin(pitch);
  // Rx(pitch) * Ry(yaw)
  return {cy, 0.0f, -sy, sp * sy, cp, sp * cy, cp * sy, -sp, cp * cy};
}

}  // namespace

void OrbitCamera::Orbit(float dxPixels, float dyPixels) {
  yaw_ += dxPixels * kRadiansPerPixel;
  // Only the pitch is limited; the yaw may go round any number of times.
  pitch_ = std::clamp(pitch_ + dyPixels * kRadiansPerPixel, -kMaxPitch, kMaxPitch);
}

void OrbitCamera::Pan(float dxPixels, float dyPixels, float focalPixels) {
  if (focalPixels <= 0.0f) return;
  // Size of a pixel at the pivot's depth: 2 m away with a focal length of 500 pixels it is 0.004
  // m, so a 100 pixel drag shifts the pivot by 0.4 m.
  const float metresPerPixel = distance_ / focalPixels;
  const std::array<float, 9> r = Rotation(yaw_, pitch_);
  // The view's right and down axes in the scene: the rotation's rows.
  for (int i = 0; i < 3; ++i) {
    pivot_[i] -= (r[i] * dxPixels + r[3 + i] * dyPixels) * metresPerPixel;
  }
}

void OrbitCamera::Zoom(float steps) {
  // Steps multiply, so equal steps in and out cancel unless a limit is met: from 2 m, one step in
  // gives 1.8 m.
  distance_ = std::clamp(distance_ * std::pow(kZoomPerStep, steps), kMinDistance, kMaxDistance);
}

void OrbitCamera::Reset() {
  *this = OrbitCamera();
}

Matrix4 OrbitCamera::ModelView() const {
  const std::array<float, 9> r = Rotation(yaw_, pitch_);
  // p_view = R (p - pivot) + (0, 0, distance); then y and z flipped into OpenGL's eye axes.
  std::array<float, 3> t{};
  for (int i = 0; i < 3; ++i) {
    t[i] = -(r[3 * i] * pivot_[0] + r[3 * i + 1] * pivot_[1] + r[3 * i + 2] * pivot_[2]);
  }
  // At reset the pivot (0, 0, 2) gives -2 here and the distance adds 2, so the translation is zero
  // and only the axis flip remains.
  t[2] += distance_;
  constexpr std::array<float, 3> kFlip{1.0f, -1.0f, -1.0f};
  Matrix4 m{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) m[col * 4 + row] = kFlip[row] * r[3 * row + col];
    m[12 + row] = kFlip[row] * t[row];
  }
  m[15] = 1.0f;
  return m;
}

Matrix4 LensProjection(const imaging::PinholeLens& lens, float nearMetres, float farMetres,
                       bool mirrorHorizontal, bool mirrorVertical) {
  Matrix4 m{};
  // A lens without a size would divide by zero below; the caller gets an all-zero matrix.
  if (lens.width == 0 || lens.height == 0) return m;
  const float w = static_cast<float>(lens.width);
  const float h = static_cast<float>(lens.height);
  const float sx = mirrorHorizontal ? -1.0f : 1.0f;
  const float sy = mirrorVertical ? -1.0f : 1.0f;
  // Pixel u = fx x / z + cx spans -0.5 .. w - 0.5 across the viewport; the eye's z is -z.
  m[0] = sx * 2.0f * lens.fx / w;
  // Multiplies the eye's z, which is negative ahead, hence the leading minus. With w = 640 and cx
  // = 319.5 the term is 0: the axis is centred.
  m[8] = -sx * (2.0f * (lens.cx + 0.5f) / w - 1.0f);
  m[5] = sy * 2.0f * lens.fy / h;
  m[9] = -sy * (1.0f - 2.0f * (lens.cy + 0.5f) / h);
  m[10] = -(farMetres + nearMetres) / (farMetres - nearMetres);
  m[11] = -1.0f;
  m[14] = -2.0f * farMetres * nearMetres / (farMetres - nearMetres);
  return m;
}

void FollowPointer(OrbitCamera& camera, const PointerInput& pointer, const ViewRegion& region,
                   float focalPixels) {
  const auto draggedFromInside = [&](int button) {
    return pointer.down[button] &&
           region.Contains(pointer.pressedX[button], pointer.pressedY[button]);
  };
  // Tests where the button went down, not where the pointer is, so a drag goes on after leaving
  // the region. Left wins over the other buttons.
  if (draggedFromInside(0)) {
    camera.Orbit(pointer.dx, pointer.dy);
  } else if (draggedFromInside(1) || draggedFromInside(2)) {
    camera.Pan(pointer.dx, pointer.dy, focalPixels);
  }
  if (pointer.wheel != 0.0f && region.Contains(pointer.x, pointer.y)) camera.Zoom(pointer.wheel);
}

}  // namespace depthscope::panel
