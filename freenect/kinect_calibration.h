// The first-generation Kinect's calibration at its 640x480 modes: from the zero-plane data the
// device gives through libfreenect's registration, else the nominal values published for the
// model (also what a libfreenect dump folder plays with).
//
// Pure: the caller's thread, no state.
#pragma once

#include <optional>

#include "runtime/cam_records.h"

namespace depthscope::freenect {

// What the device's registration data says of its geometry (libfreenect's zero-plane info).
struct ZeroPlane {
  float referenceDistanceMm = 0;   // the depth camera's focal length
  float referencePixelSizeMm = 0;  // a pixel of the full sensor on the zero plane
  float depthToColourCm = 0;       // from the depth camera to the colour camera, along x
};

// The nominal calibration of the depth stream (millimetres) or of the colour stream, with the
// depth-to-colour transform in both; source kCalibrationSourceNominal.
StreamCalibration NominalKinectCalibration(bool depth);

// The depth stream's pinhole from `plane` (its 640x480 picture is the sensor's 1280x1024 halved,
// so one of its pixels is two sensor pixels), the colour camera `depthToColourCm` along x and
// the colour stream's lens nominal; source kCalibrationSourceDevice. None when the data make no
// camera (sizes not positive).
std::optional<StreamCalibration> KinectCalibrationFromZeroPlane(const ZeroPlane& plane, bool depth);

// The depth stream's calibration in libfreenect's registered depth mode, which lays depth in
// millimetres on the colour camera's pixel grid: the colour stream's lens (`colour`, at its
// size), the colour camera's viewpoint (no transform left), flagged kCalibrationRegistered.
StreamCalibration RegisteredKinectDepthCalibration(const StreamCalibration& colour);

}  // namespace depthscope::freenect
