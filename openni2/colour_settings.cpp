#include "openni2/colour_settings.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

#include "runtime/camera_controls.h"

namespace depthscope::openni2 {
namespace {

constexpr float kExposureMinMs = 1.0f, kExposureMaxMs = 1000.0f;
constexpr float kGainMin = 0.0f, kGainMax = 1600.0f;

// The device opened by URI with an unstarted colour stream, for the settings alone. Any thread,
// one at a time (its mutex); blocks while OpenNI2 opens the device.
class SettingsHandle {
 public:
  SettingsHandle(std::shared_ptr<OpenNiRuntime> runtime, std::string uri)
      : runtime_(std::move(runtime)), uri_(std::move(uri)) {}
  ~SettingsHandle() { Close(); }
  SettingsHandle(const SettingsHandle&) = delete;
  SettingsHandle& operator=(const SettingsHandle&) = delete;

  // The setting's value; none when the device does not answer.
  std::optional<int> Get(int property) {
    std::lock_guard lock(mutex_);
    if (!OpenLocked()) return std::nullopt;
    int value = 0;
    int size = sizeof value;
    if (oniStreamGetProperty(stream_, property, &value, &size) != ONI_STATUS_OK) {
      CloseLocked();
      return std::nullopt;
    }
    return value;
  }
  CamStatus Set(int property, int value) {
    std::lock_guard lock(mutex_);
    if (!OpenLocked()) return kStatusDeviceLost;
    const OniStatus status = oniStreamSetProperty(stream_, property, &value, sizeof value);
    if (status == ONI_STATUS_OK) return kStatusSuccess;
    if (status == ONI_STATUS_BAD_PARAMETER) return kStatusOutOfRange;
    if (status == ONI_STATUS_NOT_SUPPORTED) return kStatusUnsupported;
    CloseLocked();
    return kStatusFailed;
  }

 private:
  bool OpenLocked() {
    if (stream_ != nullptr) return true;
    if (oniDeviceOpen(uri_.c_str(), &device_) != ONI_STATUS_OK) {
      device_ = nullptr;
      return false;
    }
    if (oniDeviceCreateStream(device_, ONI_SENSOR_COLOR, &stream_) != ONI_STATUS_OK) {
      stream_ = nullptr;
      CloseLocked();
      return false;
    }
    return true;
  }
  void CloseLocked() {
    if (stream_ != nullptr) oniStreamDestroy(stream_);
    if (device_ != nullptr) oniDeviceClose(device_);
    stream_ = nullptr;
    device_ = nullptr;
  }
  void Close() {
    std::lock_guard lock(mutex_);
    CloseLocked();
  }

  const std::shared_ptr<OpenNiRuntime> runtime_;  // initialised while the handles are open
  const std::string uri_;
  std::mutex mutex_;
  OniDeviceHandle device_ = nullptr;  // guarded by mutex_, as is the stream
  OniStreamHandle stream_ = nullptr;
};

// One setting through the handle, with the value last known for a device that does not answer.
struct Setting {
  std::shared_ptr<SettingsHandle> handle;
  int property = 0;
  std::shared_ptr<std::atomic<int>> last;

  float Get() const {
    if (const std::optional<int> value = handle->Get(property)) last->store(*value);
    return static_cast<float>(last->load());
  }
  CamStatus Set(float value) const {
    const auto v = static_cast<int>(std::lround(value));
    const CamStatus status = handle->Set(property, v);
    if (status == kStatusSuccess) last->store(v);
    return status;
  }
};

kit::Control BoolSetting(int32_t label, const Setting& s, int initial) {
  return kit::BoolControl(
      label, initial != 0, [s] { return s.Get() != 0.0f ? 1.0f : 0.0f; },
      [s](float value) { return s.Set(value != 0.0f ? 1.0f : 0.0f); });
}

kit::Control IntegerSetting(int32_t label, const Setting& s, int initial, float minimum,
                            float maximum) {
  const auto start = static_cast<float>(initial);
  return kit::IntegerControl(
      label, std::min(minimum, start), std::max(maximum, start), 1.0f, start,
      [s] { return s.Get(); }, [s](float value) { return s.Set(value); });
}

}  // namespace

std::vector<kit::Control> ColourSettingsOf(OniDeviceHandle probe,
                                           std::shared_ptr<OpenNiRuntime> runtime,
                                           const std::string& uri) {
  std::vector<kit::Control> controls;
  if (oniDeviceGetSensorInfo(probe, ONI_SENSOR_COLOR) == nullptr) return controls;
  OniStreamHandle stream = nullptr;
  if (oniDeviceCreateStream(probe, ONI_SENSOR_COLOR, &stream) != ONI_STATUS_OK) return controls;
  auto handle = std::make_shared<SettingsHandle>(std::move(runtime), uri);
  const struct {
    int32_t label;
    int property;
  } settings[] = {
      {kPropertyAutoExposure, ONI_STREAM_PROPERTY_AUTO_EXPOSURE},
      {kPropertyExposure, ONI_STREAM_PROPERTY_EXPOSURE},
      {kPropertyGain, ONI_STREAM_PROPERTY_GAIN},
      {kPropertyAutoWhiteBalance, ONI_STREAM_PROPERTY_AUTO_WHITE_BALANCE},
  };
  for (const auto& s : settings) {
    int value = 0;
    int size = sizeof value;
    if (oniStreamGetProperty(stream, s.property, &value, &size) != ONI_STATUS_OK) continue;
    const Setting setting{handle, s.property, std::make_shared<std::atomic<int>>(value)};
    if (s.label == kPropertyExposure) {
      controls.push_back(IntegerSetting(s.label, setting, value, kExposureMinMs, kExposureMaxMs));
    } else if (s.label == kPropertyGain) {
      controls.push_back(IntegerSetting(s.label, setting, value, kGainMin, kGainMax));
    } else {
      controls.push_back(BoolSetting(s.label, setting, value));
    }
  }
  oniStreamDestroy(stream);
  return controls;
}

}  // namespace depthscope::openni2
