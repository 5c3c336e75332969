// OpenNI2 itself: initialised while anything of ours uses it, shut down after the last user.
//
// OpenNI2 is one per process, its initialisation is not counted (one shutdown ends it for
// everyone), and its shutdown must come after every stream is stopped and destroyed (a
// driver's frame threads may still run otherwise). So every session, device and stream holds
// the runtime by shared_ptr, the holders are counted here, and the last one to go shuts
// OpenNI2 down.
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
  // The process's runtime, initialising OpenNI2 when none is alive; null when OpenNI2 cannot
  // initialise, with OpenNI2's reason in *error. Blocking: loads OpenNI2's drivers.
  static std::shared_ptr<OpenNiRuntime> Acquire(std::string* error);
  // True the first time it is asked after a failed Acquire, so that a process names the
  // failure once however many sessions it makes.
  static bool FailureUntold();
  // Shuts OpenNI2 down when no other runtime is held. Blocking: unloads the drivers.
  ~OpenNiRuntime();

  OpenNiRuntime(const OpenNiRuntime&) = delete;
  OpenNiRuntime& operator=(const OpenNiRuntime&) = delete;

 private:
  OpenNiRuntime() = default;
};

}  // namespace depthscope::openni2
