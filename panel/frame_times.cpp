/*
 * Builds text fragments from capture times; both functions start their text with "; " so that it
 * can be appended to a line, and return an empty string when a clock they need is 0.
 */
#include "panel/frame_times.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/capture_time.h"

namespace depthscope::panel {

std::string TakenText(const CaptureTime& time) {
  if (time.clock == 0) return {};
  // Whole seconds rounded down, so that a time before the origin still reads as the stamp.
  int64_t seconds = time.microseconds / 1000000;
  int64_t micros = time.microseconds % 1000000;
  if (micros < 0) {
    micros += 1000000;
    seconds -= 1;
  }
  // A clock without a name still gets its time printed, marked "unknown clock".
  const char* clock = CaptureClockName(time.clock);
  char text[96];
  std::snprintf(text, sizeof text, "; taken %" PRId64 ".%06" PRId64 " s (%s)", seconds, micros,
                clock != nullptr ? clock : "unknown clock");
  return text;
}

std::string OffsetText(const FrameTimes& times) {
  if (times.depth.clock == 0 || times.colour.clock == 0) return {};
  if (times.depth.clock != times.colour.clock) return "; depth - colour: clocks differ";
  // Subtracted as integers first, so no precision goes before the division: 1500 microseconds
  // print as "+1.500 ms".
  const double milliseconds =
      static_cast<double>(times.depth.microseconds - times.colour.microseconds) / 1000.0;
  char text[64];
  std::snprintf(text, sizeof text, "; depth - colour %+.3f ms", milliseconds);
  return text;
}

}  // namespace depthscope::panel
