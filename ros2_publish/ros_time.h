// Capture times as ROS time, which is the wall clock: what header stamps must be for ROS tools
// to line frames up with each other and with the rest of a robot. A wall-clock capture time is
// taken as it is; a monotonic one is moved onto the wall clock by the two clocks' difference at
// the moment of publishing; the device's own clock, which no host clock knows, by the
// difference at its first frame, kept for every frame after so that the device's intervals stay
// as they were taken. One instance per publisher; one thread at a time; never blocks.
#pragma once

#include <cstdint>
#include <optional>

#include "runtime/cam_records.h"

namespace depthscope::ros2_publish {

class RosTime {
 public:
  // `time` in microseconds on the wall clock, given the wall and monotonic clocks' readings now
  // (microseconds).
  int64_t WallMicroseconds(const CaptureTime& time, int64_t wallNow, int64_t monotonicNow);
  // The same with the clocks read now.
  int64_t WallMicroseconds(const CaptureTime& time);

 private:
  std::optional<int64_t> deviceOffset;  // wall minus device, from the first device frame
};

}  // namespace depthscope::ros2_publish
