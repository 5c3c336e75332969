/*
 * Backs a sensor's adjustable controls with one shared set of atomic values and turns those values
 * into changes to the rendered picture. Controls built over the set read and write it directly; a
 * frame takes a plain snapshot of it, from which the tilt becomes a row offset for the renderer
 * and the exposure and gain become a brightness scaling of the finished BGRA pixels.
 */
#include "vcam/sensor_controls.h"

#include <algorithm>
#include <cmath>

#include "vcam/scene.h"

namespace depthscope::vcam {
namespace {

constexpr float kMaxExposureMs = 200.0f;
constexpr float kMaxGain = 48.0f;
constexpr float kMaxTiltDegrees = 27.0f;

std::function<float()> Reads(const std::shared_ptr<ControlValues>& values,
                             std::atomic<float> ControlValues::*field) {
  // The closure holds its own shared_ptr, so the values live as long as any control that reads
  // them.
  return [values, field] { return ((*values).*field).load(std::memory_order_relaxed); };
}
std::function<CamStatus(float)> Writes(const std::shared_ptr<ControlValues>& values,
                                       std::atomic<float> ControlValues::*field) {
  // Stores the number as given, without checking it against the control's range.
  return [values, field](float v) {
    ((*values).*field).store(v, std::memory_order_relaxed);
    return kStatusSuccess;
  };
}

}  // namespace

std::vector<kit::Control> ControlsOver(const std::shared_ptr<ControlValues>& values) {
  using V = ControlValues;
  // Under auto exposure the exposure reads what vcam chose.
  auto exposure = [values] {
    // A manual exposure written meanwhile is still stored, and shows again once auto exposure is
    // off.
    return values->autoExposure.load(std::memory_order_relaxed) != 0.0f
               ? static_cast<float>(kNeutralExposureMs)
               : values->exposure.load(std::memory_order_relaxed);
  };
  return {
      kit::BoolControl(kPropertyAutoExposure, false, Reads(values, &V::autoExposure),
                       Writes(values, &V::autoExposure)),
      kit::IntegerControl(kPropertyExposure, 1.0f, kMaxExposureMs, 1.0f, kNeutralExposureMs,
                          exposure, Writes(values, &V::exposure)),
      kit::IntegerControl(kPropertyGain, 0.0f, kMaxGain, 1.0f, kNeutralGain,
                          Reads(values, &V::gain), Writes(values, &V::gain)),
      kit::BoolControl(kPropertyAutoWhiteBalance, true, Reads(values, &V::autoWhiteBalance),
                       Writes(values, &V::autoWhiteBalance)),
      kit::BoolControl(kPropertyProjector, true, Reads(values, &V::projector),
                       Writes(values, &V::projector)),
      kit::RealControl(kPropertyTilt, -kMaxTiltDegrees, kMaxTiltDegrees, 0.0f,
                       Reads(values, &V::tilt), Writes(values, &V::tilt)),
      kit::BoolControl(kPropertyLed, true, Reads(values, &V::led), Writes(values, &V::led)),
  };
}

// Each value is loaded on its own, so a snapshot taken during several writes may mix old and new
// settings. Fractions of exposure and gain are cut off.
FrameControls FrameControlsOf(const ControlValues& values) {
  FrameControls f;
  if (values.autoExposure.load(std::memory_order_relaxed) == 0.0f)
    f.exposureMs = static_cast<int32_t>(values.exposure.load(std::memory_order_relaxed));
  f.gain = static_cast<int32_t>(values.gain.load(std::memory_order_relaxed));
  f.projector = values.projector.load(std::memory_order_relaxed) != 0.0f;
  f.tiltDegrees = values.tilt.load(std::memory_order_relaxed);
  return f;
}

int32_t TiltRows(double tiltDegrees, uint32_t width, uint32_t height) {
  constexpr double kPi = 3.14159265358979323846;
  const double fy = PinholeFor(width, height).fy;
  // At width 640 the focal length is about 554.3 pixels, so 10 degrees gives 97.7, rounded to 98
  // rows.
  return static_cast<int32_t>(std::lround(fy * std::tan(tiltDegrees * kPi / 180.0)));
}

void ExposeColourBgra(uint8_t* bgra, size_t pitchBytes, uint32_t width, uint32_t height,
                      int32_t exposureMs, int32_t gain) {
  if (exposureMs == kNeutralExposureMs && gain == kNeutralGain) return;
  // Both inputs must not be negative, as the casts would wrap.
  const uint32_t numerator =
      static_cast<uint32_t>(exposureMs) * (16u + static_cast<uint32_t>(gain));
  constexpr uint32_t kDenominator = kNeutralExposureMs * 16u;
  // One division per level, not per byte: a frame is 900 000 bytes.
  uint8_t scaled[256];
  // Capped before narrowing, or bright levels would wrap to dark ones: gain 16 at neutral exposure
  // doubles, so 100 becomes 200 and 200 becomes 255.
  for (uint32_t x = 0; x < 256; ++x)
    scaled[x] = static_cast<uint8_t>(std::min<uint32_t>(255u, x * numerator / kDenominator));
  for (uint32_t v = 0; v < height; ++v) {
    uint8_t* row = bgra + v * pitchBytes;
    for (uint32_t u = 0; u < width; ++u) {
      // Alpha, byte 3, stays as it is.
      uint8_t* px = row + 4 * u;
      px[0] = scaled[px[0]];
      px[1] = scaled[px[1]];
      px[2] = scaled[px[2]];
    }
  }
}

}  // namespace depthscope::vcam
