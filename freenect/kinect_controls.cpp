#include "freenect/kinect_controls.h"

#include <atomic>
#include <cmath>
#include <functional>

#include "runtime/camera_controls.h"

namespace depthscope::freenect {
namespace {

constexpr float kTiltLimitDegrees = 27.0f;
constexpr float kLedLast = static_cast<float>(LED_BLINK_RED_YELLOW);
// The LED a program's Kinect shows once opened, before any set.
constexpr float kLedStart = static_cast<float>(LED_GREEN);

// A value that can only be set: kept here as it was last set, shared by getter and setter.
struct Remembered {
  std::shared_ptr<std::atomic<float>> value;

  explicit Remembered(float start) : value(std::make_shared<std::atomic<float>>(start)) {}
  std::function<float()> Getter() const {
    return [v = value] { return v->load(); };
  }
  // `apply` sets it on the device; the value is kept only when it took it.
  std::function<CamStatus(float)> Setter(std::function<CamStatus(float)> apply) const {
    return [v = value, apply = std::move(apply)](float value) {
      const CamStatus status = apply(value);
      if (status == kStatusSuccess) v->store(value);
      return status;
    };
  }
};

kit::Control Flag(const std::shared_ptr<KinectContext>& context, int32_t device, int32_t label,
                  freenect_flag flag) {
  const Remembered kept(1.0f);
  return kit::BoolControl(label, true, kept.Getter(),
                          kept.Setter([context, device, flag](float value) {
                            return context->SetFlag(device, flag, value != 0.0f);
                          }));
}

}  // namespace

std::vector<kit::Control> KinectControls(const std::shared_ptr<KinectContext>& context,
                                         int32_t device) {
  std::vector<kit::Control> controls;
  if (context->HasMotor(device)) {
    const Remembered tilt(0.0f);
    controls.push_back(
        kit::RealControl(kPropertyTilt, -kTiltLimitDegrees, kTiltLimitDegrees, 0.0f, tilt.Getter(),
                         tilt.Setter([context, device](float degrees) {
                           return context->SetTilt(device, static_cast<double>(degrees));
                         })));
    const Remembered led(kLedStart);
    controls.push_back(kit::IntegerControl(kPropertyLed, 0.0f, kLedLast, 1.0f, kLedStart,
                                           led.Getter(), led.Setter([context, device](float value) {
                                             return context->SetLed(
                                                 device, static_cast<int>(std::lround(value)));
                                           })));
  }
  if (context->SetsCameraFlags()) {
    controls.push_back(Flag(context, device, kPropertyAutoExposure, FREENECT_AUTO_EXPOSURE));
    controls.push_back(
        Flag(context, device, kPropertyAutoWhiteBalance, FREENECT_AUTO_WHITE_BALANCE));
  }
  return controls;
}

}  // namespace depthscope::freenect
