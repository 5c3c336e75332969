#include "provider_kit/device_generation.h"

#include <chrono>

namespace depthscope::kit {

uint64_t DeviceGeneration::Current() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

void DeviceGeneration::Bump() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
  }
  changed_.notify_all();
}

uint64_t DeviceGeneration::Wait(uint64_t seen, int32_t timeoutMs) const {
  std::unique_lock lock(mutex_);
  const auto differs = [&] { return generation_ != seen; };
  if (timeoutMs < 0) {
    changed_.wait(lock, differs);
  } else {
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), differs);
  }
  return generation_;
}

}  // namespace depthscope::kit
