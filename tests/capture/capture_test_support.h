// Requests and a fixture that runs a capture object against the fake runtime.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture/util_capture.h"
#include "runtime/runtime_ref.h"
#include "tests/support/fake_runtime.h"

namespace depthscope {

// A request for exactly one size (the pipeline writes minimum and maximum equal).
StreamRequest Exact(uint32_t format, uint32_t width, uint32_t height);
// A request with explicit bounds.
StreamRequest Bounded(uint32_t format, uint32_t minW, uint32_t minH, uint32_t maxW, uint32_t maxH);
// A request set holding `requests` from channel 0 on; the rest zero.
ImageRequestSet RequestSet(std::vector<StreamRequest> requests);

// One module holding the given devices.
fake::RuntimeSetup OneModule(std::vector<fake::DeviceSetup> devices, bool hasTrace = true);

using CapturePtr = std::unique_ptr<UtilCapture, UtilCaptureRelease>;

// Owns a fake runtime, a session and a capture; on tear-down destroys the capture, then the
// session, and checks that nothing is left alive and the fake saw no misuse.
class CaptureTest : public ::testing::Test {
 protected:
  void Start(fake::RuntimeSetup setup);
  // Destroys capture and session; checks the live count and faults.
  void Finish();
  void TearDown() override { Finish(); }

  std::vector<std::string> Calls(std::string_view prefix) const {
    return runtime->LogMatching(prefix);
  }
  bool Called(std::string_view prefix) const { return runtime->CountMatching(prefix) > 0; }

  std::unique_ptr<fake::FakeRuntime> runtime;
  RuntimeRef<CamSession> session;
  CapturePtr capture;
};

}  // namespace depthscope
