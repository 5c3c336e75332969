#include "app/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <cassert>
#include <iterator>

namespace depthscope {

namespace {

// A signal handler reaches its target only through the process's own storage: the stop
// request of the StopSignals alive, and how many stop signals arrived.
std::atomic<toolkit::StopRequest*> target{nullptr};
std::atomic<int> signalsSeen{0};
static_assert(std::atomic<toolkit::StopRequest*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// SIGHUP too: the terminal closing is the commonest way a recording is interrupted.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnStopSignal(int signal) {
  if (signalsSeen.fetch_add(1, std::memory_order_relaxed) > 0) _exit(128 + signal);
  if (toolkit::StopRequest* stop = target.load(std::memory_order_relaxed)) stop->Request();
}

}  // namespace

StopSignals::StopSignals(toolkit::StopRequest& stop) {
  [[maybe_unused]] toolkit::StopRequest* const none = target.exchange(&stop);
  assert(none == nullptr && "one StopSignals at a time");
  signalsSeen.store(0, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  static_assert(sizeof previous_ == sizeof previous_[0] * std::size(kStopSignals));
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    ::sigaction(kStopSignals[i], nullptr, &previous_[i]);
    // Started under nohup: the user asked for the run to outlive the terminal.
    if (kStopSignals[i] == SIGHUP && previous_[i].sa_handler == SIG_IGN) continue;
    ::sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    ::sigaction(kStopSignals[i], &previous_[i], nullptr);
  target.store(nullptr);
}

}  // namespace depthscope
