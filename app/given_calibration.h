// The calibration files --calibration names (camera_info YAML), read before anything opens.
//
// The caller's thread; blocks on the file system.
#pragma once

#include <cstdio>
#include <optional>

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

}  // namespace depthscope
