/*
 * Puts a calibration into words piece by piece: focal lengths and centre, distortion, depth unit,
 * place of the colour camera, and origin in brackets. One stack buffer is reused for the numeric
 * pieces, each copied into the line before the next overwrites it. The optional form wraps the
 * same text for a stream that may have no calibration.
 */
#include "pipeline/calibration_description.h"

#include <cstdio>

#include "runtime/cam_labels.h"

namespace depthscope {

// The source is a plain number, so a value outside the known ones falls to the default. The
// results are string literals, which the caller may keep without copying.
const char* DescribeCalibrationSource(uint32_t source) {
  switch (source) {
    case kCalibrationSourceExact:
      return "the renderer's own pinhole";
    case kCalibrationSourceDevice:
      return "the device's registration data";
    case kCalibrationSourceFieldOfView:
      return "from the fields of view";
    case kCalibrationSourceNominal:
      return "the model's published nominal values";
    case kCalibrationSourceRecording:
      return "as recorded";
    case kCalibrationSourceDatasetDefault:
      return "the public sequences' documented default";
    case kCalibrationSourceFile:
      return "from a calibration file";
    default:
      return "of unknown origin";
  }
}

std::string DescribeCalibration(const StreamCalibration& c) {
  char text[512];
  int n = std::snprintf(text, sizeof text, "fx %.6g fy %.6g cx %.6g cy %.6g",
                        static_cast<double>(c.fx), static_cast<double>(c.fy),
                        static_cast<double>(c.cx), static_cast<double>(c.cy));
  // The count snprintf returned serves as the length. That holds because a float in %.6g takes at
  // most 12 characters, so even the five distortion terms stay far below 512.
  std::string line(text, static_cast<size_t>(n));
  if (c.distortionModel == kDistortionBrownConrady) {
    n = std::snprintf(text, sizeof text, ", plumb_bob %.6g %.6g %.6g %.6g %.6g",
                      static_cast<double>(c.distortion[0]), static_cast<double>(c.distortion[1]),
                      static_cast<double>(c.distortion[2]), static_cast<double>(c.distortion[3]),
                      static_cast<double>(c.distortion[4]));
    line.append(text, static_cast<size_t>(n));
  } else {
    line += ", no distortion";
  }
  if (c.metresPerUnit > 0) {
    n = std::snprintf(text, sizeof text, ", %.6g m a unit", static_cast<double>(c.metresPerUnit));
    line.append(text, static_cast<size_t>(n));
  }
  // Registered depth already lies on the colour grid, so the colour camera's offset is given only
  // for unregistered depth.
  if ((c.flags & kCalibrationRegistered) != 0) {
    line += ", registered to colour";
  } else {
    n = std::snprintf(text, sizeof text, ", colour camera at %.4g %.4g %.4g m",
                      static_cast<double>(c.translation[0]), static_cast<double>(c.translation[1]),
                      static_cast<double>(c.translation[2]));
    line.append(text, static_cast<size_t>(n));
  }
  return line + " (" + DescribeCalibrationSource(c.source) + ")";
}

std::string CalibrationLine(const std::optional<StreamCalibration>& calibration) {
  return calibration ? "calibration: " + DescribeCalibration(*calibration)
                     : std::string("calibration: not known");
}

}  // namespace depthscope
