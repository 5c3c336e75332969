// One camera control of the device a Camera reads (runtime/camera_controls.h), as
// FrameSequence::Controls lists it.
#pragma once

#include <optional>
#include <string>

#include "depthscope/runtime/camera_controls.h"

namespace depthscope {

struct CameraControl {
  std::string name;            // "exposure"
  std::string unit;            // "ms"; empty: none
  ControlInfo info{};          // kind, range, step, default
  std::optional<float> value;  // now; none when the device would not say
};

}  // namespace depthscope
