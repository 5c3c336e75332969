// Pacing arithmetic for back ends that deliver frames by the clock (vcam's rate, playback's
// timestamps): a frame period is a double of seconds from outside input, and a clock duration
// is a 64-bit count of nanoseconds that such a double overflows beyond 292 years.
#pragma once

#include <chrono>
#include <cmath>

namespace depthscope::kit {

// The longest frame period a back end paces by: a day. A setting or a recording asking for a
// longer one is refused where it is read, with one line naming it.
inline constexpr double kMaxFramePeriodSeconds = 86400.0;

// `seconds` as a steady-clock duration, clamped to 0 .. about 31 years (NaN gives 0), so that
// neither the conversion nor adding it to a time of the steady clock can overflow.
inline std::chrono::steady_clock::duration PaceDuration(double seconds) {
  constexpr double kLongest = 1e9;  // seconds; far beyond any wait, far below the overflow
  if (!(seconds > 0)) return std::chrono::steady_clock::duration::zero();
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::fmin(seconds, kLongest)));
}

}  // namespace depthscope::kit
