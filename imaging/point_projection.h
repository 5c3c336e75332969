// The terms both versions of ColourOfPoints compute with, so that they start from the same
// floats.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/depth_points.h"

namespace depthscope::imaging {

struct ProjectionTerms {
  float r[9];
  float t[3];
  float fx, fy, cx, cy;
  float k1, k2, k3, p1, p2, p1x2, p2x2;
  float width, height;  // the picture's size as floats, for the range test before rounding
  int32_t widthPixels, heightPixels;
};

inline ProjectionTerms ProjectionTermsOf(const RigidTransform& m, const PinholeLens& lens) {
  ProjectionTerms t{};
  for (int i = 0; i < 9; ++i) t.r[i] = m.rotation[i];
  for (int i = 0; i < 3; ++i) t.t[i] = m.translation[i];
  t.fx = lens.fx;
  t.fy = lens.fy;
  t.cx = lens.cx;
  t.cy = lens.cy;
  t.k1 = lens.distortion[0];
  t.k2 = lens.distortion[1];
  t.p1 = lens.distortion[2];
  t.p2 = lens.distortion[3];
  t.k3 = lens.distortion[4];
  t.p1x2 = 2.0f * t.p1;
  t.p2x2 = 2.0f * t.p2;
  t.width = static_cast<float>(lens.width);
  t.height = static_cast<float>(lens.height);
  t.widthPixels = static_cast<int32_t>(lens.width);
  t.heightPixels = static_cast<int32_t>(lens.height);
  return t;
}

// One point's colour, as reference::ColourOfPoints gives it.
inline uint32_t ColourOfPoint(const ProjectionTerms& t, float x, float y, float z,
                              const uint8_t* bgra, size_t pitch) {
  const float cx = ((t.r[0] * x + t.r[1] * y) + t.r[2] * z) + t.t[0];
  const float cy = ((t.r[3] * x + t.r[4] * y) + t.r[5] * z) + t.t[1];
  const float cz = ((t.r[6] * x + t.r[7] * y) + t.r[8] * z) + t.t[2];
  if (!(cz > 0.0f)) return 0;
  const float xn = cx / cz, yn = cy / cz;
  const float r2 = xn * xn + yn * yn;
  const float radial = 1.0f + r2 * (t.k1 + r2 * (t.k2 + r2 * t.k3));
  const float xy = xn * yn;
  const float xd = xn * radial + (t.p1x2 * xy + t.p2 * (r2 + 2.0f * (xn * xn)));
  const float yd = yn * radial + (t.p1 * (r2 + 2.0f * (yn * yn)) + t.p2x2 * xy);
  const float u = t.fx * xd + t.cx;
  const float v = t.fy * yd + t.cy;
  // Ranged before rounding, so that the rounding cannot overflow.
  if (!(u > -1.0f && u < t.width && v > -1.0f && v < t.height)) return 0;
  const int32_t iu = static_cast<int32_t>(std::nearbyint(u));
  const int32_t iv = static_cast<int32_t>(std::nearbyint(v));
  if (iu < 0 || iu >= t.widthPixels || iv < 0 || iv >= t.heightPixels) return 0;
  uint32_t colour = 0;
  std::memcpy(&colour, bgra + static_cast<size_t>(iv) * pitch + 4 * static_cast<size_t>(iu), 4);
  return colour;
}

}  // namespace depthscope::imaging
