// Making and resizing calibration records (runtime/cam_records.h): pinholes from focal lengths
// or fields of view, and the same calibration at another profile size. Back ends make their
// records with these, consumers resize a file's calibration to the stream they read.
//
// Pure and inline: the caller's thread, no state, no allocation.
#pragma once

#include <cmath>
#include <cstdint>

#include "runtime/cam_labels.h"
#include "runtime/cam_records.h"

namespace depthscope {

// A pinhole without distortion, depth and colour sharing one viewpoint (identity transform),
// not registered; `metresPerUnit` 0 for colour.
inline StreamCalibration PinholeCalibration(uint32_t width, uint32_t height, double fx, double fy,
                                            double cx, double cy, float metresPerUnit,
                                            uint32_t source) {
  StreamCalibration c{};
  c.width = width;
  c.height = height;
  c.fx = static_cast<float>(fx);
  c.fy = static_cast<float>(fy);
  c.cx = static_cast<float>(cx);
  c.cy = static_cast<float>(cy);
  c.distortionModel = kDistortionNone;
  c.metresPerUnit = metresPerUnit;
  c.rotation[0] = c.rotation[4] = c.rotation[8] = 1.0f;
  c.source = source;
  return c;
}

// The pinhole whose image of `width` x `height` pixels spans `horizontal` and `vertical`
// radians, its principal point at the image's centre.
inline StreamCalibration CalibrationFromFieldsOfView(uint32_t width, uint32_t height,
                                                     double horizontal, double vertical,
                                                     float metresPerUnit, uint32_t source) {
  return PinholeCalibration(width, height, (width / 2.0) / std::tan(horizontal / 2.0),
                            (height / 2.0) / std::tan(vertical / 2.0), (width - 1) / 2.0,
                            (height - 1) / 2.0, metresPerUnit, source);
}

// The calibration of a profile that keeps every `step`-th pixel and row of `full`'s, from
// pixel (0, 0) on (the half-size profiles): pixel x of it is pixel step * x of the full one.
inline StreamCalibration SubsampledCalibration(const StreamCalibration& full, uint32_t width,
                                               uint32_t height, uint32_t step) {
  StreamCalibration c = full;
  const float s = 1.0f / static_cast<float>(step);
  c.width = width;
  c.height = height;
  c.fx = full.fx * s;
  c.fy = full.fy * s;
  c.cx = full.cx * s;
  c.cy = full.cy * s;
  return c;
}

// `c` at `width` x `height`, taken as its pixels subsampled (or repeated) by the ratio of the
// widths and of the heights, pixel (0, 0) in place.
inline StreamCalibration ScaledCalibration(const StreamCalibration& c, uint32_t width,
                                           uint32_t height) {
  StreamCalibration out = c;
  const double sx = c.width != 0 ? static_cast<double>(width) / c.width : 1.0;
  const double sy = c.height != 0 ? static_cast<double>(height) / c.height : 1.0;
  out.width = width;
  out.height = height;
  out.fx = static_cast<float>(c.fx * sx);
  out.fy = static_cast<float>(c.fy * sy);
  out.cx = static_cast<float>(c.cx * sx);
  out.cy = static_cast<float>(c.cy * sy);
  return out;
}

// A calibration made elsewhere (`given`, a lens file's: size, pinhole, distortion) applied to
// a stream of `width` x `height` whose runtime told `told` (null: nothing): scaled to the size,
// keeping what a lens file cannot say, the runtime's depth unit, depth-to-colour transform and
// registration.
inline StreamCalibration AppliedCalibration(const StreamCalibration& given,
                                            const StreamCalibration* told, uint32_t width,
                                            uint32_t height) {
  StreamCalibration used = ScaledCalibration(given, width, height);
  if (told != nullptr) {
    used.metresPerUnit = told->metresPerUnit;
    for (int i = 0; i < 9; ++i) used.rotation[i] = told->rotation[i];
    for (int i = 0; i < 3; ++i) used.translation[i] = told->translation[i];
    used.flags = told->flags;
  }
  return used;
}

}  // namespace depthscope
