// A capture module's device list as it changes (CamDeviceChanges, runtime/cam_interfaces.h),
// for the back ends' hot-plug tests: the names listed now, and waiting until one comes or goes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"

namespace depthscope::testing {

// The names the module lists now, through QueryDeviceInfo.
inline std::vector<std::string> ListedNames(CamCapture* capture) {
  std::vector<std::string> names;
  for (int32_t i = 0;; ++i) {
    DeviceInfo info{};
    if (capture->QueryDeviceInfo(i, &info) < 0) break;
    std::string name;
    for (const char16_t* c = info.name; *c != 0; ++c) name += static_cast<char>(*c);
    names.push_back(name);
  }
  return names;
}

// Waits (up to 20 s, a failure past it) on the module's CamDeviceChanges until the list holds
// `name` (or no longer does, with `present` false); the generations seen must only grow.
inline void WaitForListing(CamCapture* capture, const std::string& name, bool present) {
  auto* changes = static_cast<CamDeviceChanges*>(capture->CastInterface(kInterfaceDeviceChanges));
  ASSERT_NE(changes, nullptr);
  uint64_t seen = 0;
  ASSERT_EQ(changes->QueryDeviceGeneration(&seen), 0);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const std::vector<std::string> names = ListedNames(capture);
    if ((std::find(names.begin(), names.end(), name) != names.end()) == present) return;
    ASSERT_LT(std::chrono::steady_clock::now(), limit)
        << name << (present ? " never listed" : " still listed");
    uint64_t now = 0;
    if (changes->WaitForDeviceChange(seen, 1000, &now) == 0) {
      EXPECT_GT(now, seen);
      seen = now;
    }
  }
}

// The session's first capture module; empty (with a failure) when it has none.
inline RuntimeRef<CamCapture> FirstCaptureModule(CamSession* session) {
  RuntimeRef<CamCapture> capture;
  ModuleDescription desc{};
  EXPECT_EQ(session->QueryModuleDescription(nullptr, 0, &desc), 0);
  EXPECT_EQ(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture,
                                  reinterpret_cast<void**>(capture.put())),
            0);
  return capture;
}

}  // namespace depthscope::testing
