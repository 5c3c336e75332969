// Holds a run loop to at most one pass per period, for the window's loop and the loop without
// a window alike.
#pragma once

#include <chrono>
#include <thread>

namespace depthscope::toolkit {

// A display that honours the swap interval has already made the swap wait, so this sleeps only
// when the pass came back early; a loop without a display always sleeps out the period.
class FramePacer {
 public:
  explicit FramePacer(std::chrono::steady_clock::duration period)
      : period_(period), next_(std::chrono::steady_clock::now() + period) {}

  // Blocking: sleeps until the next tick when it is still ahead.
  void Wait() {
    const auto now = std::chrono::steady_clock::now();
    if (now < next_) {
      std::this_thread::sleep_until(next_);
      next_ += period_;
    } else {
      // Late (a slow frame): start counting again rather than racing to catch up.
      next_ = now + period_;
    }
  }

 private:
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_;
};

// The run loops' pace: 60 passes a second.
inline constexpr std::chrono::microseconds kFramePeriod{16667};

}  // namespace depthscope::toolkit
