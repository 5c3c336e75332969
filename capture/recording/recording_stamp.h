// The stamp a recording lists a frame under (seconds since the epoch, written to the
// microsecond): its capture time when that is on the wall clock, so that a recording played and
// recorded again keeps its stamps exactly; else the wall-clock time it was fetched, since a
// camera's own clock (its start, the host's boot) would not name frames by date.
#pragma once

#include "runtime/capture_time.h"

namespace depthscope::recording {

inline double RecordingStamp(const CaptureTime& taken, const CaptureTime& fetched) {
  return CaptureSeconds(taken.clock == kClockWall ? taken : fetched);
}

}  // namespace depthscope::recording
