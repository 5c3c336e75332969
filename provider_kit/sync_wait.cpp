#include "provider_kit/sync_wait.h"

#include <thread>

#include "provider_kit/read_record.h"

namespace depthscope::kit {
namespace {

// The kit's own view of `point`, or null for a point of another runtime.
KitSyncPoint* OwnPoint(CamScheduler::SyncPoint* point) {
  return static_cast<KitSyncPoint*>(
      static_cast<CamScheduler::SyncPoint*>(point->CastInterface(kInterfaceKitSyncPoint)));
}

bool IsComplete(CamScheduler::SyncPoint* point) {
  if (KitSyncPoint* own = OwnPoint(point)) return own->Record().Done();
  return point->Wait(kWaitPoll) != kStatusNotComplete;
}

}  // namespace

CamStatus WaitForPoints(int32_t count, CamScheduler::SyncPoint* const* list, int32_t* index,
                        int32_t timeout) {
  if (list == nullptr || count <= 0) return kStatusNullArgument;
  CompletionSignal* signal = nullptr;
  bool oneSignal = true;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == nullptr) continue;
    any = true;
    KitSyncPoint* own = OwnPoint(list[i]);
    CompletionSignal* s = own != nullptr ? &own->Record().Signal() : nullptr;
    if (signal == nullptr) signal = s;
    oneSignal = oneSignal && s != nullptr && s == signal;
  }
  if (!any) return kStatusNullArgument;

  auto ready = [&] {
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == nullptr) continue;
      if (IsComplete(list[i])) {
        if (index != nullptr) {
          *index = i;
          return true;
        }
      } else {
        all = false;
      }
    }
    return index == nullptr && all;
  };

  const bool forever = timeout < 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout);
  if (!oneSignal) {
    // Completions elsewhere do not wake one signal: poll.
    for (;;) {
      if (ready()) return kStatusSuccess;
      if (!forever && Clock::now() >= deadline) return kStatusNotComplete;
      if (signal != nullptr) {
        std::unique_lock lock(signal->mutex);
        signal->changed.wait_for(lock, std::chrono::milliseconds(1));
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  std::unique_lock lock(signal->mutex);
  for (;;) {
    if (ready()) return kStatusSuccess;
    if (!forever && Clock::now() >= deadline) return kStatusNotComplete;
    if (forever) {
      signal->changed.wait(lock);
    } else {
      signal->changed.wait_until(lock, deadline);
    }
  }
}

}  // namespace depthscope::kit
