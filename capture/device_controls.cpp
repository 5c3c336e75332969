/*
 * Lists a device's camera controls under the names in kControlNames and sets one of them by name.
 * SetDeviceControl checks the name, then the device's own list, then the range, and calls the
 * device last, so each failure gets its own outcome and a line of text made by the helpers here.
 * Nothing is cached: each listing asks the device again.
 */
#include "capture/device_controls.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace depthscope {
namespace {

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view p : parts) text.append(p);
  return text;
}

std::string AllControlNames() {
  std::string names;
  for (const ControlName& n : kControlNames) {
    if (!names.empty()) names += ", ";
    names += n.name;
  }
  return names;
}

std::string ControlNamesOf(const std::vector<DeviceControl>& controls) {
  std::string names;
  for (const DeviceControl& c : controls) {
    if (!names.empty()) names += ", ";
    names += c.name;
  }
  return names.empty() ? "none" : names;
}

}  // namespace

std::vector<DeviceControl> ListDeviceControls(CamCapture::Device* device) {
  std::vector<DeviceControl> found;
  if (device == nullptr) return found;
  auto* view = static_cast<CamControls*>(device->CastInterface(kInterfaceControls));
  if (view == nullptr) return found;
  std::vector<ControlInfo> infos;
  ControlInfo info{};
  // The device is asked by index from 0 until it answers with a negative status, which marks the
  // end of its list.
  for (int32_t i = 0; view->QueryControl(i, &info) >= 0; ++i) infos.push_back(info);
  // The table is the outer loop, so the result follows its order and not the device's. A label the
  // table lacks is left out, and one the device reports twice is taken once, from its first entry.
  for (const ControlName& n : kControlNames) {
    for (const ControlInfo& i : infos) {
      if (i.label != n.label) continue;
      DeviceControl c;
      c.info = i;
      c.name = n.name;
      c.unit = n.unit;
      float value = 0.0f;
      // A control whose value cannot be read stays in the list, with its value left unset by this
      // code.
      if (device->QueryProperty(i.label, &value) >= 0) c.value = value;
      found.push_back(c);
      break;
    }
  }
  return found;
}

std::optional<DeviceControl> FindDeviceControl(CamCapture::Device* device, std::string_view name) {
  for (const DeviceControl& c : ListDeviceControls(device))
    if (c.name == name) return c;
  return std::nullopt;
}

std::string ControlValueText(float value) {
  char text[32];
  // Whole numbers avoid %g, which keeps six digits and would print 1234567 as 1.23457e+06; 0.5
  // still prints as 0.5.
  if (std::isfinite(value) && value == std::round(value))
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(value));
  else
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

std::string ControlRangeText(const DeviceControl& control) {
  std::string text = Joined(
      {ControlValueText(control.info.minimum), " to ", ControlValueText(control.info.maximum)});
  if (!control.unit.empty()) text.append(" ").append(control.unit);
  // An integer control from 0 to 10 with step 2 reads "0 to 10 in steps of 2"; a step of 1 goes
  // without saying.
  if (control.info.kind == kControlInteger && control.info.step > 1.0f)
    text.append(" in steps of ").append(ControlValueText(control.info.step));
  return text;
}

ControlSetResult SetDeviceControl(CamCapture::Device* device, std::string_view name, float value) {
  const std::string quoted = Joined({"\"", name, "\""});
  // This comes before the device is looked at, so a misspelt name is reported as unknown even with
  // a null device. A known name with a null device finds an empty list and comes out as kAbsent.
  if (ControlLabelOf(name) == 0)
    return {ControlSetOutcome::kUnknownName,
            Joined({"unknown control ", quoted, " (controls: ", AllControlNames(), ")"})};
  const std::vector<DeviceControl> controls = ListDeviceControls(device);
  const DeviceControl* control = nullptr;
  for (const DeviceControl& c : controls)
    if (c.name == name) control = &c;
  if (control == nullptr)
    return {ControlSetOutcome::kAbsent, Joined({"the device has no control ", quoted,
                                                " (it has: ", ControlNamesOf(controls), ")"})};
  const std::string range = ControlRangeText(*control);
  const std::string given = ControlValueText(value);
  const std::string outOfRange = Joined({"control ", quoted, " takes ", range, ", not ", given});
  if (!ControlAccepts(control->info, value)) return {ControlSetOutcome::kOutOfRange, outOfRange};
  const CamStatus status = device->SetProperty(control->info.label, value);
  // The device may be stricter than the range it reports; its own out-of-range status gives the
  // same outcome and text as the check above.
  if (status == kStatusOutOfRange) return {ControlSetOutcome::kOutOfRange, outOfRange};
  if (status < 0)
    return {ControlSetOutcome::kRefused,
            Joined({"control ", quoted, " (", range, "): the device refused ", given, " (status ",
                    std::to_string(status), ")"})};
  return {};
}

}  // namespace depthscope
