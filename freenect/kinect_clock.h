// The Kinect's frame clock as capture times: libfreenect hands each frame the device's 32-bit
// stamp, which counts at 60 MHz and wraps every 71.6 s; this unwraps it into microseconds of the
// device's clock (kClockDevice), one count per device shared by its depth and colour.
//
// Threads: not synchronised; the event thread alone calls it (libfreenect's callbacks).
#pragma once

#include <cstdint>

#include "runtime/cam_records.h"

namespace depthscope::freenect {

class KinectClock {
 public:
  static constexpr int64_t kTicksPerMicrosecond = 60;

  // The capture time of a frame stamped `ticks`. Stamps of the two streams arrive a little out
  // of order: each is taken as the nearest count to the last, before or after it.
  CaptureTime At(uint32_t ticks) {
    if (!started_) {
      started_ = true;
      count_ = ticks;
    } else {
      count_ += static_cast<int32_t>(ticks - last_);
    }
    last_ = ticks;
    return CaptureTime{FloorDiv(count_, kTicksPerMicrosecond), kClockDevice, 0};
  }
  // The device was opened again: its clock starts afresh.
  void Restart() { started_ = false; }

 private:
  static int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

  bool started_ = false;
  uint32_t last_ = 0;
  int64_t count_ = 0;
};

}  // namespace depthscope::freenect
