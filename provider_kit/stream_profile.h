// One way a stream can deliver its frames, as a back end describes it.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/cam_records.h"

namespace depthscope::kit {

struct StreamProfile {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t format = 0;      // a runtime format code (see frame_formats.h)
  int32_t pitch = 0;        // bytes per row of a delivered frame; may exceed the packed row
  float frameRate = 30.0f;  // what QueryProfile reports
  // What CamCalibration reports for the profile; none when the back end does not know.
  std::optional<StreamCalibration> calibration = std::nullopt;
};

}  // namespace depthscope::kit
