// Sessions of the virtual camera made directly (libvcam.so linked in) with given settings, and
// polling a pipeline on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "pipeline/util_pipeline_raw.h"
#include "runtime/runtime_ref.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope::testing {

// `fps`: VCAM_FPS ("0": unpaced). `faults`: VCAM_FAULTS, or null for none.
// The session reads them when it is made.
inline RuntimeRef<CamSession> MakeVcamSession(const char* fps, const char* faults = nullptr) {
  vcamtest::ScopedEnv env({{"VCAM_FPS", fps}, {"VCAM_FAULTS", faults}});
  RuntimeRef<CamSession> session = vcamtest::CreateVcamSession();
  EXPECT_TRUE(session);
  return session;
}

// Polls FetchFrame(false) until it reports something; false when nothing came within a
// generous limit (the machine may be loaded).
inline bool PollUntilFetched(UtilPipelineRaw& pipeline) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    if (pipeline.FetchFrame(false)) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

}  // namespace depthscope::testing
