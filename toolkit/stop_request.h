// A request to end a run loop as Escape does, made from anywhere: the application's own
// callbacks (a standard output that broke), another thread, or a signal handler.
#pragma once

#include <atomic>

namespace depthscope::toolkit {

// One lock-free flag, so that Request() is safe in a signal handler. Window::Run polls it once
// per pass (at least 60 times a second) and ends the loop as Escape would; whoever owns it
// must keep it alive while anything may still request a stop.
class StopRequest {
 public:
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> requested_{false};
};

}  // namespace depthscope::toolkit
