// A core library for the bootstrap tests. Its CamSession_Create returns the status in
// FAKE_CORE_STATUS (0 when unset) and, when FAKE_CORE_WRITES is not "0", writes a session
// pointer of its own for that call: FakeCore_SessionOfCall(n) for the n-th call (from 1).
// It writes nothing into the session otherwise, and never dereferences what it hands out.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/cam_interfaces.h"

namespace {

constexpr int kMaxCalls = 64;
unsigned char sessionTokens[kMaxCalls + 1];
std::atomic<int> calls{0};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int FakeCore_Calls() {
  return calls.load();
}

__attribute__((visibility("default"))) depthscope::CamSession* FakeCore_SessionOfCall(int call) {
  if (call < 1) call = 1;
  if (call > kMaxCalls) call = kMaxCalls;
  return reinterpret_cast<depthscope::CamSession*>(&sessionTokens[call]);
}

__attribute__((visibility("default"))) int32_t CamSession_Create(depthscope::CamSession** session) {
  const int call = ++calls;
  const char* status = std::getenv("FAKE_CORE_STATUS");
  const char* writes = std::getenv("FAKE_CORE_WRITES");
  if (session != nullptr && (writes == nullptr || std::strcmp(writes, "0") != 0))
    *session = FakeCore_SessionOfCall(call);
  return status != nullptr ? static_cast<int32_t>(std::strtol(status, nullptr, 10)) : 0;
}

}  // extern "C"
