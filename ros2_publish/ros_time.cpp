/*
 * Moves capture times onto the wall clock, choosing the shift by the clock each time was read
 * from.
 */
#include "ros2_publish/ros_time.h"

#include <chrono>

#include "runtime/capture_time.h"

namespace depthscope::ros2_publish {

int64_t RosTime::WallMicroseconds(const CaptureTime& time, int64_t wallNow, int64_t monotonicNow) {
  switch (time.clock) {
    case kClockMonotonic:
      return time.microseconds + (wallNow - monotonicNow);
    case kClockDevice:
      // With the wall at 5000000 and a first device time of 1000000 the offset is 4000000, so a
      // frame at 1033333 gives 5033333 whatever the wall reads by then.
      if (!deviceOffset) deviceOffset = wallNow - time.microseconds;
      return time.microseconds + *deviceOffset;
    default:
      return time.microseconds;
  }
}

int64_t RosTime::WallMicroseconds(const CaptureTime& time) {
  return WallMicroseconds(
      time, WallClockNow().microseconds,
      CaptureTimeAt(std::chrono::steady_clock::now(), kClockMonotonic).microseconds);
}

}  // namespace depthscope::ros2_publish
