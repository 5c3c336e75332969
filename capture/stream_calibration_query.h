// A located stream's calibration, as its runtime tells it (CamCalibration).
//
// The caller's thread; never blocks.
#pragma once

#include <optional>

#include "runtime/cam_interfaces.h"

namespace depthscope {

// The calibration of `stream`'s current profile (borrowed; null gives none), or none when its
// runtime offers no CamCalibration or does not know the profile's.
std::optional<StreamCalibration> QueryStreamCalibration(CamCapture::VideoStream* stream);

}  // namespace depthscope
