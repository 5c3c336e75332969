// The devices present, for the panel's device list, followed off the render path: a watcher
// thread of its own walks the names of the session's video capture modules' devices
// (QueryDeviceInfo), in the order stream location counts device positions by
// (pipeline/device_choice.h), and walks them again whenever a module's CamDeviceChanges moves
// on (runtime/cam_interfaces.h) and at least every kRescanMs, for modules without it.
//
// Ownership: the session (its own, not a pipeline's) and the modules made from it, released
// when the watch ends. Threads: Current() from any thread (a short lock); the watcher is the
// watch's own. Blocking: the constructor makes the modules (the caller's thread); the
// destructor joins the watcher, which ends within one wait (kRescanMs).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"

namespace depthscope::panel {

// The devices' names at one time, and a generation that grows by one whenever they change.
struct DeviceNames {
  uint64_t generation = 0;  // 0: not walked yet
  std::vector<std::string> names;
};

// The names of every device of `modules` now, module by module, each module's in its order.
// Any thread the modules allow; QueryDeviceInfo only, which never blocks.
std::vector<std::string> DeviceNamesOf(const std::vector<RuntimeRef<CamCapture>>& modules);

class DeviceWatch {
 public:
  static constexpr int32_t kRescanMs = 250;

  // Follows `session`'s devices (a null session: none, and no thread).
  explicit DeviceWatch(RuntimeRef<CamSession> session);
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  DeviceNames Current() const;
  // Current().generation alone, without copying the names.
  uint64_t Generation() const;

 private:
  void Watch();

  RuntimeRef<CamSession> session_;
  std::vector<RuntimeRef<CamCapture>> modules_;  // the watcher's once it runs
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;  // guarded by mutex_, as is current_
  DeviceNames current_;
  std::thread watcher_;
};

}  // namespace depthscope::panel
