/*
 * Checks the size and matrix of a camera_info message, builds a calibration at that size and only
 * then fits it to the stream's size.
 */
#include "ros2/camera_info.h"

#include <cmath>

#include "runtime/stream_calibration.h"

namespace depthscope::ros2 {

std::optional<StreamCalibration> CalibrationOfInfo(const CameraInfoView& info, bool depth,
                                                   uint32_t width, uint32_t height) {
  if (info.k == nullptr || info.width == 0 || info.height == 0) return std::nullopt;
  const double fx = info.k[0], cx = info.k[2], fy = info.k[4], cy = info.k[5];
  // An infinite focal length would pass the sign test below; cx and cy need only be finite.
  for (double v : {fx, cx, fy, cy}) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  if (!(fx > 0) || !(fy > 0)) return std::nullopt;
  StreamCalibration c = PinholeCalibration(info.width, info.height, fx, fy, cx, cy,
                                           depth ? 0.001f : 0.0f, kCalibrationSourceDevice);
  if (info.distortionModel == "plumb_bob" && info.dCount == 5 && info.d != nullptr) {
    c.distortionModel = kDistortionBrownConrady;
    for (size_t i = 0; i < 5; ++i) c.distortion[i] = static_cast<float>(info.d[i]);
  }
  // K counts pixels of the message's own size, so the scaling has to follow the building.
  if (c.width != width || c.height != height) c = ScaledCalibration(c, width, height);
  return c;
}

}  // namespace depthscope::ros2
