#include "vcam/devices.h"

#include <atomic>
#include <string>

#include "runtime/stream_calibration.h"
#include "vcam/profiles.h"
#include "vcam/scene.h"
#include "vcam/sensor_controls.h"
#include "vcam/stream.h"

namespace depthscope::vcam {
namespace {

constexpr char16_t kDeviceName[] = u"depthscope virtual camera";

// Infrared last, so that colour and depth keep their places.
constexpr StreamKind kStreamKinds[] = {StreamKind::kColour, StreamKind::kDepth, StreamKind::kIr};

// The scene's own pinhole: both sensors share one viewpoint and field of view, so depth lies on
// the colour grid (scaled by the profiles' sizes).
StreamCalibration CalibrationOf(StreamKind kind, const kit::StreamProfile& profile) {
  const ScenePinhole pin = PinholeFor(profile.width, profile.height);
  StreamCalibration c =
      PinholeCalibration(profile.width, profile.height, pin.fx, pin.fy, pin.cx, pin.cy,
                         kind == StreamKind::kDepth ? 0.001f : 0.0f, kCalibrationSourceExact);
  c.flags = kCalibrationRegistered;
  return c;
}

class VirtualCamera final : public kit::DeviceBackend {
 public:
  VirtualCamera(std::shared_ptr<const Settings> settings, int32_t index)
      : settings_(std::move(settings)), index_(index) {}

  std::vector<std::vector<kit::StreamProfile>> Streams() const override {
    std::vector<std::vector<kit::StreamProfile>> streams;
    for (StreamKind kind : kStreamKinds) {
      const auto table = ProfilesFor(kind);
      std::vector<kit::StreamProfile>& profiles = streams.emplace_back(table.begin(), table.end());
      for (kit::StreamProfile& p : profiles) {
        p.frameRate = static_cast<float>(settings_->framesPerSecond);
        p.calibration = CalibrationOf(kind, p);
      }
    }
    return streams;
  }
  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    *out = std::make_unique<VcamStream>(kStreamKinds[index], settings_, controls_, index_);
    return kStatusSuccess;
  }
  // vcam/sensor_controls.h says what each does.
  std::vector<kit::Control> Controls() const override { return ControlsOver(controls_); }
  // Depth in millimetres (the kit's default units). -102 for a label the device does not have.
  CamStatus QueryProperty(int32_t label, float* value) override {
    if (label != kPropertyColorBrightness) return kStatusUnsupported;
    *value = brightness_.load(std::memory_order_relaxed);
    return kStatusSuccess;
  }
  // -102 for a label that cannot be set or a value outside its range.
  CamStatus SetProperty(int32_t label, float value) override {
    if (label != kPropertyColorBrightness || !(value >= -100.0f && value <= 100.0f))
      return kStatusUnsupported;
    brightness_.store(value, std::memory_order_relaxed);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<const Settings> settings_;
  const int32_t index_;  // the device's place in the session: the moment its scene shows
  std::atomic<float> brightness_{0.0f};
  const std::shared_ptr<ControlValues> controls_ = std::make_shared<ControlValues>();
};

class VirtualCameras final : public kit::CaptureBackend {
 public:
  explicit VirtualCameras(std::shared_ptr<const Settings> settings)
      : settings_(std::move(settings)) {}

  int32_t DeviceCount() const override { return settings_->devices; }
  std::u16string DeviceName(int32_t index) const override {
    std::u16string name = kDeviceName;
    if (index > 0) {
      name += u' ';
      for (char c : std::to_string(index + 1)) name += static_cast<char16_t>(c);
    }
    return name;
  }
  CamStatus OpenDevice(int32_t index, std::shared_ptr<kit::DeviceBackend>* out) override {
    *out = std::make_shared<VirtualCamera>(settings_, index);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<const Settings> settings_;
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakeVirtualCameras(std::shared_ptr<const Settings> settings) {
  return std::make_shared<VirtualCameras>(std::move(settings));
}

}  // namespace depthscope::vcam
