// Reference counting of the dispatcher's own objects (sessions, schedulers), and the process's
// count of the live ones. Objects of the back ends count in their own libraries.
#pragma once

#include <atomic>
#include <cstdint>

namespace depthscope::dispatch {

// The process-wide debug counter behind dispatch_LiveObjectCount().
int64_t LiveObjects();

// One object's references; the object counts as live while it has any. Safe across threads:
// the thread whose Drop() ends the last reference sees every write made under the earlier ones.
class RefCount {
 public:
  RefCount();
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;
  void Add() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // True when this ended the last reference.
  bool Drop();

 private:
  std::atomic<int32_t> refs_{1};
};

}  // namespace depthscope::dispatch
