// vcam's camera controls (runtime/camera_controls.h): what each does to its pictures, the
// values a device and its streams share, and the pure functions that apply them.
//
//   auto_exposure       bool, default 0. On, the exposure holds at its neutral 33 ms (and reads
//                       so) whatever `exposure` was set to: the scene's light never changes.
//   exposure            integer 1 to 200 ms, default 33: colour brightness times exposure / 33.
//   gain                integer 0 to 48, default 0: colour brightness times (16 + gain) / 16.
//   auto_white_balance  bool, default 1: kept and read back; the scene's light is white, so
//                       either way the colours stay as they are.
//   projector           bool, default 1. Off, depth has no readings (all 0) and the infrared
//                       picture loses the projector's dots (they come back only from readings).
//   tilt                real -27 to 27 degrees up, default 0: the camera turns about its x axis;
//                       vcam renders it as the scene moving down round(fy * tan(tilt)) rows
//                       (ScenePinhole's fy at the profile's size), which is where a turn moves
//                       the point on the optical axis. The calibration keeps the level pinhole.
//   led                 bool, default 1: kept and read back (vcam has no light to show).
//
// The defaults change nothing: every picture is byte for byte the one vcam renders without
// controls. Values are set on the device's user's thread and read by the streams' workers at
// each frame, as atomics.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "provider_kit/device_controls.h"

namespace depthscope::vcam {

// The exposure and gain at which the colour picture is the scene's own.
inline constexpr int32_t kNeutralExposureMs = 33;
inline constexpr int32_t kNeutralGain = 0;

// The values one device's controls hold, shared with its streams (which may outlive it).
struct ControlValues {
  std::atomic<float> autoExposure{0.0f};
  std::atomic<float> exposure{static_cast<float>(kNeutralExposureMs)};
  std::atomic<float> gain{static_cast<float>(kNeutralGain)};
  std::atomic<float> autoWhiteBalance{1.0f};
  std::atomic<float> projector{1.0f};
  std::atomic<float> tilt{0.0f};
  std::atomic<float> led{1.0f};
};

// The controls over `values`, as the kit takes them.
std::vector<kit::Control> ControlsOver(const std::shared_ptr<ControlValues>& values);

// What one frame is rendered with, read once per frame.
struct FrameControls {
  int32_t exposureMs = kNeutralExposureMs;
  int32_t gain = kNeutralGain;
  bool projector = true;
  double tiltDegrees = 0.0;
};
FrameControls FrameControlsOf(const ControlValues& values);

// The rows the scene moves down at `tiltDegrees` for a profile of `width` x `height`.
int32_t TiltRows(double tiltDegrees, uint32_t width, uint32_t height);

// Colour BGRA in place: each of B, G, R becomes min(255, x * exposure * (16 + gain) /
// (33 * 16)), rounded down; alpha kept. Nothing changes at the neutral values.
void ExposeColourBgra(uint8_t* bgra, size_t pitchBytes, uint32_t width, uint32_t height,
                      int32_t exposureMs, int32_t gain);

}  // namespace depthscope::vcam
