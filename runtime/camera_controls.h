// Camera controls: the device properties a user sets on a camera (exposure, gain, the
// projector, the tilt motor, ...), their labels, names, units and ranges, in one place.
//
// A control is read and set as any device property (CamCapture::Device::QueryProperty and
// SetProperty with its label); a device that lacks one gives -102 for its label. Which controls
// a device has, and each one's range, step, default and kind, it tells through the optional
// view CamControls (CastInterface(kInterfaceControls) on the device). A runtime that answers
// null has no controls; its devices' other properties are unaffected.
//
// Values are floats, as every property: a bool control is 0 or 1, an integer control a whole
// number on its step. Pure and inline below: any thread, no state, no allocation.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace depthscope {

// Device property labels of the camera controls (the other labels: runtime/cam_labels.h).
// 1: the device chooses its exposure, and `exposure` reads what it chose; 0: `exposure` holds.
inline constexpr int32_t kPropertyAutoExposure = 0x30001;
// Exposure time of the colour sensor, milliseconds.
inline constexpr int32_t kPropertyExposure = 0x30002;
// Gain of the colour sensor, in the device's own steps (more is brighter).
inline constexpr int32_t kPropertyGain = 0x30003;
// 1: the device balances colour itself; 0: it keeps its balance.
inline constexpr int32_t kPropertyAutoWhiteBalance = 0x30004;
// The depth sensor's projector: 0 off (depth then has no readings), 1 on.
inline constexpr int32_t kPropertyProjector = 0x30005;
// The camera's tilt, degrees up from level (a motorised mount).
inline constexpr int32_t kPropertyTilt = 0x30006;
// The device's indicator light: 0 off, other values its device's colours or patterns.
inline constexpr int32_t kPropertyLed = 0x30007;

// ControlInfo::kind: how a control's value is read.
inline constexpr uint32_t kControlBool = 1;     // 0 or 1
inline constexpr uint32_t kControlInteger = 2;  // whole numbers from minimum, `step` apart
inline constexpr uint32_t kControlReal = 3;     // any value from minimum to maximum

// One control of a device, as CamControls::QueryControl gives it.
struct ControlInfo {
  int32_t label;         // 0: kProperty... above
  uint32_t kind;         // 4: kControlBool, kControlInteger or kControlReal
  float minimum;         // 8
  float maximum;         // 12
  float step;            // 16: 0 for a real control
  float defaultValue;    // 20
  uint32_t reserved[2];  // 24: zero
};
static_assert(sizeof(ControlInfo) == 32);
static_assert(offsetof(ControlInfo, kind) == 4);
static_assert(offsetof(ControlInfo, minimum) == 8);
static_assert(offsetof(ControlInfo, step) == 16);
static_assert(offsetof(ControlInfo, defaultValue) == 20);

// A control's name (what users type: `--set exposure=20`, `camera.controls["exposure"]`) and
// the unit its values are in (empty: none).
struct ControlName {
  int32_t label;
  std::string_view name;
  std::string_view unit;
};

// Every control this system knows, in the order listings give them.
inline constexpr ControlName kControlNames[] = {
    {kPropertyAutoExposure, "auto_exposure", ""},
    {kPropertyExposure, "exposure", "ms"},
    {kPropertyGain, "gain", ""},
    {kPropertyAutoWhiteBalance, "auto_white_balance", ""},
    {kPropertyProjector, "projector", ""},
    {kPropertyTilt, "tilt", "degrees"},
    {kPropertyLed, "led", ""},
};

// The name of `label`, or null for a label that is not a control.
constexpr const ControlName* ControlNamed(int32_t label) {
  for (const ControlName& n : kControlNames)
    if (n.label == label) return &n;
  return nullptr;
}

// The label called `name`, or 0 for a name that is not a control.
constexpr int32_t ControlLabelOf(std::string_view name) {
  for (const ControlName& n : kControlNames)
    if (n.name == name) return n.label;
  return 0;
}

// Whether `value` is one the control takes: within its range and, unless real, a whole number
// of steps from its minimum (a bool's step is 1). SetProperty refuses any other with
// kStatusOutOfRange.
inline bool ControlAccepts(const ControlInfo& info, float value) {
  if (!(value >= info.minimum && value <= info.maximum)) return false;
  if (info.kind == kControlReal) return true;
  const double step = info.kind == kControlBool || info.step <= 0.0f ? 1.0 : info.step;
  const double steps = (static_cast<double>(value) - info.minimum) / step;
  return std::fabs(steps - std::round(steps)) < 1e-4;
}

}  // namespace depthscope
