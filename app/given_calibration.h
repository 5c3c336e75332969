// The calibration files --calibration names (camera_info YAML), read before anything opens;
// and those the configuration store names for a device (capture/stored_calibration.h), read
// once the device is known.
//
// The caller's thread; blocks on the file system.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "app/viewer_options.h"
#include "runtime/cam_records.h"

namespace depthscope {

struct GivenCalibrations {
  std::optional<StreamCalibration> depth;
  std::optional<StreamCalibration> colour;
};

// The files `options` names, read; none when one cannot be used, each such file's reason
// written to `diagnostics` on a line of its own ("depthscope: FILE: what is wrong").
std::optional<GivenCalibrations> ReadGivenCalibrations(const ViewerOptions& options,
                                                       std::FILE* diagnostics);

// The store's calibration of `kind` ("depth", "colour") for the device named `device`: none when
// it names none, or when its file cannot be used, which is then named on `diagnostics` in one
// line ("depthscope: STORE: calibration of DEVICE (KIND): why") and left, the runtime's
// calibration kept.
std::optional<StreamCalibration> StoredCalibrationOf(const std::string& device, const char* kind,
                                                     std::FILE* diagnostics);

}  // namespace depthscope
