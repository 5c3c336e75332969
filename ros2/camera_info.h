// A camera_info message as the stream calibration view reports it (CamCalibration): the pinhole
// of K (fx = K[0], cx = K[2], fy = K[4], cy = K[5]) at the message's size, Brown-Conrady when the
// model is "plumb_bob" with five coefficients (k1 k2 p1 p2 k3, D's order), otherwise none; depth
// in millimetres (metresPerUnit 0.001), colour 0. Pure: no DDS, no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/cam_records.h"

namespace depthscope::ros2 {

// The fields of a camera_info message the calibration is made from.
struct CameraInfoView {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string_view distortionModel;
  const double* d = nullptr;
  size_t dCount = 0;
  const double* k = nullptr;  // 9 values, row-major
};

// The calibration `info` tells for a stream of `width` x `height` (scaled to it when the message
// names another size), or none when it tells nothing usable (no size, focal lengths not
// positive or not finite).
std::optional<StreamCalibration> CalibrationOfInfo(const CameraInfoView& info, bool depth,
                                                   uint32_t width, uint32_t height);

}  // namespace depthscope::ros2
