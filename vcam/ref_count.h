// Reference counting of runtime objects, and the process's count of live ones.
#pragma once

#include <atomic>
#include <cstdint>

namespace depthscope::vcam {

// The one process-wide debug counter behind vcam_LiveObjectCount().
int64_t LiveObjects();
void CountObjectStarted();
void CountObjectEnded();

// One runtime object's references; the object counts as live while it has any. Safe across
// threads: the thread whose Drop() ends the last reference sees every write made under the
// earlier ones.
class RefCount {
 public:
  // Hands out the first reference.
  void Start() {
    refs_.store(1, std::memory_order_relaxed);
    CountObjectStarted();
  }
  void Add() { refs_.fetch_add(1, std::memory_order_relaxed); }
  // True when this ended the last reference.
  bool Drop() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
    CountObjectEnded();
    return true;
  }

 private:
  std::atomic<int32_t> refs_{0};
};

}  // namespace depthscope::vcam
