// Reference counting of runtime objects, and the count of live ones that a core library
// reports for its leak checks.
#pragma once

#include <atomic>
#include <cstdint>

namespace depthscope::kit {

// Runtime objects of every kind made through this copy of the kit and not yet ended. One
// counter per library that links the kit: it is that library's leak check.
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

// A runtime object made with `new` whose last Release deletes it. The virtual destructor comes
// after the interface's slots in the table, so the slot order stays as the interface says.
template <class Interface>
class Counted : public Interface {
 public:
  void Release() override {
    if (refs_.Drop()) delete this;
  }

 protected:
  Counted() { refs_.Start(); }
  virtual ~Counted() = default;

 private:
  RefCount refs_;
};

}  // namespace depthscope::kit
