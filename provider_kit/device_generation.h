// The generation of a back end's device list: the counter behind CamDeviceChanges
// (runtime/cam_interfaces.h), bumped by the thread of the back end's that sees a device arrive
// or leave, read and waited on by the module's users.
//
// Threads: every operation may be called from any thread; Wait blocks its caller, the others
// never block for long.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace depthscope::kit {

class DeviceGeneration {
 public:
  // Starts at 1, so that 0 is a generation no user has seen.
  uint64_t Current() const;
  // A device arrived or left: the next generation, and every waiter woken.
  void Bump();
  // Blocks up to `timeoutMs` (negative: no limit) until the generation is other than `seen`;
  // the generation at the end.
  uint64_t Wait(uint64_t seen, int32_t timeoutMs) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  uint64_t generation_ = 1;  // guarded by mutex_
};

}  // namespace depthscope::kit
