// OpenNI2 itself: initialised on first use and kept for the life of the process.
//
// OpenNI2 is one per process, and its shutdown unloads its drivers. Their threads (the file
// player's reader, a device's frame threads) may still be running for a while after the device
// or stream that started them is closed, and nothing lets us wait for them: a shutdown then
// pulls their code out from under them. So OpenNI2 is never shut down once it has initialised;
// the process's exit ends it. Sessions, devices and streams still hold the runtime by
// shared_ptr, which says that they need it initialised.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace depthscope::openni2 {

// OpenNI2's explanation of its last failure on this thread, on one line; `fallback` when it
// gives none.
std::string OpenNiReason(const char* fallback);

class OpenNiRuntime {
 public:
  // The process's runtime, initialising OpenNI2 the first time; null when OpenNI2 cannot
  // initialise, with OpenNI2's reason in *error (a later call tries again). Blocking: the first
  // success loads OpenNI2's drivers.
  static std::shared_ptr<OpenNiRuntime> Acquire(std::string* error);
  // True the first time it is asked after a failed Acquire, so that a process names the
  // failure once however many sessions it makes.
  static bool FailureUntold();

  OpenNiRuntime(const OpenNiRuntime&) = delete;
  OpenNiRuntime& operator=(const OpenNiRuntime&) = delete;

 private:
  OpenNiRuntime() = default;
};

}  // namespace depthscope::openni2
