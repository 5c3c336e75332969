// The plainest form of the point kernels; the vector versions compute the same float
// operations in the same order.
#include <cmath>
#include <cstring>

#include "imaging/depth_points.h"
#include "imaging/point_projection.h"

namespace depthscope::imaging::reference {

size_t DepthToPoints(const RayTable& rays, const uint8_t* depth, size_t pitch, float metresPerUnit,
                     float* points) {
  if (depth == nullptr || points == nullptr) return 0;
  const uint32_t width = rays.Width();
  size_t count = 0;
  for (uint32_t v = 0; v < rays.Height(); ++v) {
    const uint8_t* row = depth + static_cast<size_t>(v) * pitch;
    for (uint32_t u = 0; u < width; ++u) {
      uint16_t sample = 0;
      std::memcpy(&sample, row + 2 * static_cast<size_t>(u), 2);
      if (sample == 0) continue;
      const size_t at = static_cast<size_t>(v) * width + u;
      const float rx = rays.Separable() ? rays.X()[u] : rays.X()[at];
      const float ry = rays.Separable() ? rays.Y()[v] : rays.Y()[at];
      const float z = static_cast<float>(sample) * metresPerUnit;
      points[3 * count] = rx * z;
      points[3 * count + 1] = ry * z;
      points[3 * count + 2] = z;
      ++count;
    }
  }
  return count;
}

void ColourOfPoints(const float* points, size_t count, const RigidTransform& depthToColour,
                    const PinholeLens& lens, const uint8_t* bgra, size_t pitch, uint32_t* colours) {
  if (points == nullptr || bgra == nullptr || colours == nullptr) return;
  const ProjectionTerms t = ProjectionTermsOf(depthToColour, lens);
  for (size_t i = 0; i < count; ++i)
    colours[i] = ColourOfPoint(t, points[3 * i], points[3 * i + 1], points[3 * i + 2], bgra, pitch);
}

}  // namespace depthscope::imaging::reference
