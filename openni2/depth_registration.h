// Depth laid on the colour camera's pixel grid by the device's image registration, asked for
// with kPropertyDepthRegistration (runtime/cam_labels.h): shared by a device and the depth
// stream it opens, which turns the registration on as it starts.
//
// Threads: `wanted` from any thread; `calibrations` fixed once made.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "runtime/cam_records.h"

namespace depthscope::openni2 {

struct DepthRegistration {
  std::atomic<bool> wanted{false};
  // Per depth profile: the colour camera's pinhole at the profile's size, flagged registered.
  std::vector<std::optional<StreamCalibration>> calibrations;
};

}  // namespace depthscope::openni2
