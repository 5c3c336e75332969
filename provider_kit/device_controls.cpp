#include "provider_kit/device_controls.h"

#include <utility>

namespace depthscope::kit {
namespace {

Control MakeControl(int32_t label, uint32_t kind, float minimum, float maximum, float step,
                    float defaultValue, std::function<float()> get,
                    std::function<CamStatus(float)> set) {
  Control c;
  c.info.label = label;
  c.info.kind = kind;
  c.info.minimum = minimum;
  c.info.maximum = maximum;
  c.info.step = step;
  c.info.defaultValue = defaultValue;
  c.get = std::move(get);
  c.set = std::move(set);
  return c;
}

}  // namespace

Control BoolControl(int32_t label, bool defaultValue, std::function<float()> get,
                    std::function<CamStatus(float)> set) {
  return MakeControl(label, kControlBool, 0.0f, 1.0f, 1.0f, defaultValue ? 1.0f : 0.0f,
                     std::move(get), std::move(set));
}

Control IntegerControl(int32_t label, float minimum, float maximum, float step, float defaultValue,
                       std::function<float()> get, std::function<CamStatus(float)> set) {
  return MakeControl(label, kControlInteger, minimum, maximum, step, defaultValue, std::move(get),
                     std::move(set));
}

Control RealControl(int32_t label, float minimum, float maximum, float defaultValue,
                    std::function<float()> get, std::function<CamStatus(float)> set) {
  return MakeControl(label, kControlReal, minimum, maximum, 0.0f, defaultValue, std::move(get),
                     std::move(set));
}

DeviceControls::DeviceControls(std::vector<Control> controls) : controls_(std::move(controls)) {}

CamStatus DeviceControls::QueryControl(int32_t index, ControlInfo* out) const {
  if (out == nullptr) return kStatusNullArgument;
  if (index < 0 || static_cast<size_t>(index) >= controls_.size()) return kStatusNothingFurther;
  *out = controls_[static_cast<size_t>(index)].info;
  return kStatusSuccess;
}

std::optional<CamStatus> DeviceControls::Query(int32_t label, float* value) const {
  const Control* c = Find(label);
  if (c == nullptr) return std::nullopt;
  if (!c->get) return kStatusUnsupported;
  *value = c->get();
  return kStatusSuccess;
}

std::optional<CamStatus> DeviceControls::Set(int32_t label, float value) const {
  const Control* c = Find(label);
  if (c == nullptr) return std::nullopt;
  if (!c->set) return kStatusUnsupported;
  if (!ControlAccepts(c->info, value)) return kStatusOutOfRange;
  return c->set(value);
}

const Control* DeviceControls::Find(int32_t label) const {
  for (const Control& c : controls_)
    if (c.info.label == label) return &c;
  return nullptr;
}

}  // namespace depthscope::kit
