// A calibration in words, one line, as --list-devices --with-calibration and the panel show it:
//   fx 554.26 fy 554.26 cx 319.5 cy 239.5, no distortion, 0.001 m a unit, registered to colour
//   (the renderer's own pinhole)
// Pure: the caller's thread.
#pragma once

#include <optional>
#include <string>

#include "runtime/cam_records.h"

namespace depthscope {

std::string DescribeCalibration(const StreamCalibration& calibration);

// "calibration: " and the described calibration, or "calibration: not known" without one: the
// panel's line for a stream.
std::string CalibrationLine(const std::optional<StreamCalibration>& calibration);

// Where a calibration came from (StreamCalibration::source) in words.
const char* DescribeCalibrationSource(uint32_t source);

}  // namespace depthscope
