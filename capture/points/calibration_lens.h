// A stream's calibration as the point kernels' lens (imaging/depth_points.h): one conversion for
// the PLY export, the panel's 3D view and the tests.
#pragma once

#include "imaging/depth_points.h"
#include "runtime/cam_labels.h"
#include "runtime/cam_records.h"

namespace depthscope {

// The pinhole at the calibration's size; its distortion only under the model that has one.
inline imaging::PinholeLens LensOf(const StreamCalibration& calibration) {
  imaging::PinholeLens lens;
  lens.width = calibration.width;
  lens.height = calibration.height;
  lens.fx = calibration.fx;
  lens.fy = calibration.fy;
  lens.cx = calibration.cx;
  lens.cy = calibration.cy;
  if (calibration.distortionModel == kDistortionBrownConrady) {
    for (int i = 0; i < 5; ++i) lens.distortion[i] = calibration.distortion[i];
  }
  return lens;
}

}  // namespace depthscope
