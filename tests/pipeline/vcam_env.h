// Sessions of the virtual camera made directly (libvcam.so linked in), with its settings
// taken from the environment at creation.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "pipeline/util_pipeline_raw.h"
#include "runtime/runtime_ref.h"
#include "vcam/vcam.h"

namespace depthscope::testing {

// `fps`: VCAM_FPS ("0": unpaced). `faults`: VCAM_FAULTS, or null for none.
inline RuntimeRef<CamSession> MakeVcamSession(const char* fps, const char* faults = nullptr) {
  setenv("VCAM_FPS", fps, 1);
  if (faults != nullptr) {
    setenv("VCAM_FAULTS", faults, 1);
  } else {
    unsetenv("VCAM_FAULTS");
  }
  RuntimeRef<CamSession> session;
  EXPECT_EQ(CamSession_Create(session.put()), kStatusSuccess);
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
