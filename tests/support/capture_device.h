// A device of a session's first capture module, for the back ends' tests that ask a device
// itself (its properties, its controls) rather than stream through a pipeline.
#pragma once

#include <gtest/gtest.h>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"

namespace depthscope::testing {

// The module holds the device's back end: released after the device.
struct CaptureDevice {
  RuntimeRef<CamCapture> capture;
  RuntimeRef<CamCapture::Device> device;
};

// Device `index` of `session`'s first capture module; null members (with a test failure) when
// it cannot be made. Blocking: the back end opens the device.
inline CaptureDevice OpenCaptureDevice(CamSession* session, int32_t index) {
  CaptureDevice out;
  ModuleDescription templ{};
  templ.group = kModuleGroupCapture;
  ModuleDescription desc{};
  EXPECT_EQ(session->QueryModuleDescription(&templ, 0, &desc), 0);
  void* module = nullptr;
  EXPECT_EQ(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module), 0);
  out.capture = RuntimeRef<CamCapture>(static_cast<CamCapture*>(module));
  if (out.capture) {
    EXPECT_EQ(out.capture->CreateDevice(index, out.device.put()), 0);
  }
  return out;
}

}  // namespace depthscope::testing
