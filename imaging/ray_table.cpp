#include <cmath>

#include "imaging/depth_points.h"

namespace depthscope::imaging {
namespace {

// Enough for the lenses cameras have: the iteration converges within a few steps near the
// centre and within some tens at a wide lens's corner.
constexpr int kUndistortSteps = 40;

// The undistorted normalised position whose distortion lands on (xd, yd).
void Undistort(const std::array<float, 5>& k, double xd, double yd, double* x, double* y) {
  const double k1 = k[0], k2 = k[1], p1 = k[2], p2 = k[3], k3 = k[4];
  double xu = xd, yu = yd;
  for (int i = 0; i < kUndistortSteps; ++i) {
    const double r2 = xu * xu + yu * yu;
    const double radial = 1.0 + r2 * (k1 + r2 * (k2 + r2 * k3));
    const double dx = 2.0 * p1 * xu * yu + p2 * (r2 + 2.0 * xu * xu);
    const double dy = p1 * (r2 + 2.0 * yu * yu) + 2.0 * p2 * xu * yu;
    xu = (xd - dx) / radial;
    yu = (yd - dy) / radial;
  }
  *x = xu;
  *y = yu;
}

}  // namespace

RayTable::RayTable(const PinholeLens& lens) {
  if (lens.width == 0 || lens.height == 0 || !(lens.fx > 0) || !(lens.fy > 0)) return;
  width_ = lens.width;
  height_ = lens.height;
  separable_ = true;
  for (float k : lens.distortion) separable_ = separable_ && k == 0.0f;
  if (separable_) {
    x_.resize(width_);
    y_.resize(height_);
    for (uint32_t u = 0; u < width_; ++u)
      x_[u] = static_cast<float>((u - static_cast<double>(lens.cx)) / lens.fx);
    for (uint32_t v = 0; v < height_; ++v)
      y_[v] = static_cast<float>((v - static_cast<double>(lens.cy)) / lens.fy);
    return;
  }
  const size_t pixels = static_cast<size_t>(width_) * height_;
  x_.resize(pixels);
  y_.resize(pixels);
  for (uint32_t v = 0; v < height_; ++v) {
    for (uint32_t u = 0; u < width_; ++u) {
      double x = 0, y = 0;
      Undistort(lens.distortion, (u - static_cast<double>(lens.cx)) / lens.fx,
                (v - static_cast<double>(lens.cy)) / lens.fy, &x, &y);
      x_[static_cast<size_t>(v) * width_ + u] = static_cast<float>(x);
      y_[static_cast<size_t>(v) * width_ + u] = static_cast<float>(y);
    }
  }
}

}  // namespace depthscope::imaging
