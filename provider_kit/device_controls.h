// A back end's camera controls (runtime/camera_controls.h) as data: each with its range and how
// to read and set it. The kit answers the device's CamControls view and QueryProperty /
// SetProperty for their labels from these, so a back end declares a control once and never
// range-checks it itself.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "runtime/cam_interfaces.h"

namespace depthscope::kit {

// One control of a device. `get` and `set` run on the caller's thread (the device's user) while
// the device's streams may be rendering: what they touch is shared with the back end's threads
// (an atomic, a short mutex). `set` receives only values ControlAccepts(info, value) allows; it
// gives 0, or a negative status when the device refused it (the kit passes that on).
struct Control {
  ControlInfo info{};
  std::function<float()> get;
  std::function<CamStatus(float)> set;
};

// A bool control (kControlBool, 0 to 1).
Control BoolControl(int32_t label, bool defaultValue, std::function<float()> get,
                    std::function<CamStatus(float)> set);
// An integer control from `minimum` to `maximum`, `step` apart.
Control IntegerControl(int32_t label, float minimum, float maximum, float step, float defaultValue,
                       std::function<float()> get, std::function<CamStatus(float)> set);
// A real control from `minimum` to `maximum`.
Control RealControl(int32_t label, float minimum, float maximum, float defaultValue,
                    std::function<float()> get, std::function<CamStatus(float)> set);

// The controls of one device, as the kit's device object answers them. Built once when the
// device is made; read-only after, so any thread may ask.
class DeviceControls {
 public:
  explicit DeviceControls(std::vector<Control> controls);

  // CamControls::QueryControl: 0; -101 without `out`; -3 past the end.
  CamStatus QueryControl(int32_t index, ControlInfo* out) const;
  // For a control's label, its value (0) or the getter's absence (-102); none for other labels.
  std::optional<CamStatus> Query(int32_t label, float* value) const;
  // For a control's label: kStatusOutOfRange for a value it does not take (nothing set), else
  // the setter's status; none for other labels.
  std::optional<CamStatus> Set(int32_t label, float value) const;

 private:
  const Control* Find(int32_t label) const;

  const std::vector<Control> controls_;
};

}  // namespace depthscope::kit
