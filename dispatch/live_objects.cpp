#include "dispatch/live_objects.h"

namespace depthscope::dispatch {
namespace {

// A debug counter only: nothing depends on it but the tests that ask for it.
std::atomic<int64_t> liveObjects{0};

}  // namespace

int64_t LiveObjects() {
  return liveObjects.load(std::memory_order_relaxed);
}

RefCount::RefCount() {
  liveObjects.fetch_add(1, std::memory_order_relaxed);
}

bool RefCount::Drop() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return false;
  liveObjects.fetch_sub(1, std::memory_order_relaxed);
  return true;
}

}  // namespace depthscope::dispatch
