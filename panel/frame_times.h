// What the panel says about when the frames shown were taken: each frame's capture time and the
// distance between the depth and the colour frame, as text for the streams' lines. A time is
// the runtime's capture time, or the fetch time from a runtime that gives none
// (pipeline/frame_source.h).
#pragma once

#include <string>

#include "runtime/cam_records.h"

namespace depthscope::panel {

// The frames shown last; a clock of 0: no frame shown yet.
struct FrameTimes {
  CaptureTime depth{};
  CaptureTime colour{};
};

// "; taken SECONDS.MICROS s (CLOCK)" with the seconds exact to the microsecond and CLOCK one of
// wall, monotonic, device; empty before a frame.
std::string TakenText(const CaptureTime& time);

// "; depth - colour +M.MMM ms" (the depth frame's time less the colour frame's), or
// "; depth - colour: clocks differ" when they are read on different clocks; empty before a
// frame of each.
std::string OffsetText(const FrameTimes& times);

}  // namespace depthscope::panel
