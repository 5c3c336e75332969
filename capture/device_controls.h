// A device's camera controls (runtime/camera_controls.h) by name: which it has with their
// ranges and values, and setting one, for the consumers that show or take them (the viewer's
// listing and --set, the panel, Python, the camera library).
//
// The caller's thread; never blocks (the device answers at once). The device is borrowed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "depthscope/runtime/cam_interfaces.h"

namespace depthscope {

// One control a device has.
struct DeviceControl {
  ControlInfo info{};
  std::string_view name;       // from kControlNames
  std::string_view unit;       // empty: none
  std::optional<float> value;  // now; none when the device would not say
};

// The controls `device` has (null: none), in kControlNames order; none when its runtime offers
// no CamControls. Controls of labels this system does not name are left out.
std::vector<DeviceControl> ListDeviceControls(CamCapture::Device* device);

// The control called `name` of `device`, or none when it has no such control.
std::optional<DeviceControl> FindDeviceControl(CamCapture::Device* device, std::string_view name);

// A value as listings and messages write it: "0"/"1" for a bool, whole numbers without a point,
// others shortest ("33.5").
std::string ControlValueText(float value);
// A control's range as messages write it: "0 to 1", "-27 to 27 degrees",
// "1 to 1000 ms in steps of 1".
std::string ControlRangeText(const DeviceControl& control);

// What SetDeviceControl did.
enum class ControlSetOutcome {
  kSet,          // the device took the value
  kUnknownName,  // no control of this system has that name
  kAbsent,       // a control's name, but the device does not have it
  kOutOfRange,   // the control does not take that value; nothing changed
  kRefused,      // the device refused it (its status in the problem)
};
struct ControlSetResult {
  ControlSetOutcome outcome = ControlSetOutcome::kSet;
  std::string problem;  // one line naming the control (and its range), empty when set
};

// Sets `device`'s control `name` to `value`.
ControlSetResult SetDeviceControl(CamCapture::Device* device, std::string_view name, float value);

}  // namespace depthscope
