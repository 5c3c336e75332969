#include "provider_kit/live_objects.h"

namespace depthscope::kit {
namespace {
// Process-wide by design: the leak check counts the objects of every session.
std::atomic<int64_t> liveObjects{0};
}  // namespace

int64_t LiveObjects() {
  return liveObjects.load(std::memory_order_acquire);
}
void CountObjectStarted() {
  liveObjects.fetch_add(1, std::memory_order_relaxed);
}
void CountObjectEnded() {
  liveObjects.fetch_sub(1, std::memory_order_acq_rel);
}

}  // namespace depthscope::kit
