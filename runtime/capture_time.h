// Capture times (CaptureTime, runtime/cam_records.h) made, converted and asked of an image, for
// the back ends that hand them in and the consumers that read them. Header only: every
// function is inline, allocates nothing, never blocks and may be called from any thread.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>

#include "depthscope/runtime/cam_interfaces.h"

namespace depthscope {

// `seconds` (outside input: a recording's stamp) rounded to the microsecond on `clock`; a
// stamp beyond some 290,000 years either way saturates there, and NaN gives 0.
inline CaptureTime CaptureTimeFromSeconds(double seconds, uint32_t clock) {
  constexpr double kLimit = 9e18;  // microseconds, inside int64_t's range
  double micro = std::round(seconds * 1e6);
  if (std::isnan(micro)) micro = 0;
  micro = std::fmax(-kLimit, std::fmin(kLimit, micro));
  return CaptureTime{static_cast<int64_t>(micro), clock, 0};
}

// The time in seconds (a double holds a wall-clock stamp to well under a microsecond).
inline double CaptureSeconds(const CaptureTime& time) {
  return static_cast<double>(time.microseconds) / 1e6;
}

// A point of a std::chrono clock as microseconds on `clock`.
template <typename TimePoint>
CaptureTime CaptureTimeAt(TimePoint point, uint32_t clock) {
  const auto micro =
      std::chrono::duration_cast<std::chrono::microseconds>(point.time_since_epoch()).count();
  return CaptureTime{static_cast<int64_t>(micro), clock, 0};
}

// Now on the wall clock: the time a frame is fetched, for an image that gives none.
inline CaptureTime WallClockNow() {
  return CaptureTimeAt(std::chrono::system_clock::now(), kClockWall);
}

// The short name of a capture time's clock ("wall", "monotonic", "device"), or null for a value
// no clock has.
inline const char* CaptureClockName(uint32_t clock) {
  switch (clock) {
    case kClockWall:
      return "wall";
    case kClockMonotonic:
      return "monotonic";
    case kClockDevice:
      return "device";
    default:
      return nullptr;
  }
}

// The capture time `image` gives through its optional CamCaptureTime view, or `fetched` when its
// runtime offers none or gives no time for it (a null image gives `fetched` too).
inline CaptureTime CaptureTimeOr(CamImage* image, const CaptureTime& fetched) {
  if (image == nullptr) return fetched;
  auto* view = static_cast<CamCaptureTime*>(image->CastInterface(kInterfaceCaptureTime));
  CaptureTime time{};
  if (view == nullptr || view->QueryCaptureTime(&time) < 0) return fetched;
  return time;
}

}  // namespace depthscope
