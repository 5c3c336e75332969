#include "openni2/openni_runtime.h"

#include <OniCAPI.h>

#include <mutex>

namespace depthscope::openni2 {

namespace {

// OpenNI2's own state is process-wide; so is ours.
struct RuntimeSlot {
  std::mutex mutex;
  std::shared_ptr<OpenNiRuntime> runtime;  // guarded by mutex, as is everything below;
                                           // set once OpenNI2 initialised, never reset
  bool failed = false;                     // an initialisation failed
  bool failureTold = false;                // FailureUntold() said so
};

RuntimeSlot& Slot() {
  static RuntimeSlot slot;
  return slot;
}

}  // namespace

std::string OpenNiReason(const char* fallback) {
  std::string reason = oniGetExtendedError();
  for (char& c : reason)
    if (c == '\n' || c == '\t') c = ' ';
  const size_t first = reason.find_first_not_of(' ');
  if (first == std::string::npos) return fallback;
  reason.erase(0, first);
  reason.erase(reason.find_last_not_of(' ') + 1);
  return reason;
}

std::shared_ptr<OpenNiRuntime> OpenNiRuntime::Acquire(std::string* error) {
  RuntimeSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  if (slot.runtime) return slot.runtime;
  if (oniInitialize(ONI_API_VERSION) != ONI_STATUS_OK) {
    *error = OpenNiReason("OpenNI2 gives no reason");
    slot.failed = true;
    // OpenNI2 keeps what it loaded until its shutdown; nothing of it runs yet.
    oniShutdown();
    return nullptr;
  }
  slot.runtime.reset(new OpenNiRuntime());
  return slot.runtime;
}

bool OpenNiRuntime::FailureUntold() {
  RuntimeSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.failed || slot.failureTold) return false;
  slot.failureTold = true;
  return true;
}

}  // namespace depthscope::openni2
