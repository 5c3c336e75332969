// Fixture for vcam's contract tests: opens a stream through the runtime's own calls and
// checks at the end that every runtime object was released.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"
#include "tests/vcam/vcam_test_env.h"
#include "vcam/vcam.h"

namespace depthscope::vcamtest {

inline constexpr int32_t kColourStream = 0;
inline constexpr int32_t kDepthStream = 1;
inline constexpr int32_t kIrStream = 2;
// Generous: the machine is small and shared.
inline constexpr int32_t kLongWait = 20000;

struct OpenStream {
  RuntimeRef<CamSession> session;
  RuntimeRef<CamCapture> capture;
  RuntimeRef<CamCapture::Device> device;
  RuntimeRef<CamCapture::VideoStream> stream;
};

struct Read {
  CamStatus start = 0;
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
};

class VcamTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(VcamLiveObjects(), 0); }
  void TearDown() override { EXPECT_EQ(VcamLiveObjects(), 0) << "runtime objects leaked"; }

  // Session, capture module, first device and stream `streamIndex`, with the settings in
  // force when called.
  static void Open(int32_t streamIndex, OpenStream* out) {
    out->session = CreateVcamSession();
    ASSERT_TRUE(out->session);
    ModuleDescription templ{};
    templ.group = 4;
    templ.subgroup = 2;
    ModuleDescription desc{};
    ASSERT_EQ(out->session->QueryModuleDescription(&templ, 0, &desc), 0);
    void* module = nullptr;
    ASSERT_EQ(
        out->session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module),
        0);
    out->capture.reset(static_cast<CamCapture*>(module));
    ASSERT_EQ(out->capture->CreateDevice(0, out->device.put()), 0);
    void* stream = nullptr;
    ASSERT_EQ(out->device->CreateStream(streamIndex, kInterfaceVideoStream, &stream), 0);
    out->stream.reset(static_cast<CamCapture::VideoStream*>(stream));
  }

  static Read StartRead(CamCapture::VideoStream* stream) {
    Read r;
    r.start = stream->ReadStreamAsync(r.image.put(), r.sync.put());
    return r;
  }
};

// Locks an image and unlocks it at the end of the scope.
class ScopedLock {
 public:
  ScopedLock(CamImage* image, uint32_t format) : image_(image) {
    status_ = image_->LockImageData(kAccessRead, 0, format, &planes_);
  }
  ~ScopedLock() {
    if (status_ >= 0) {
      EXPECT_EQ(image_->UnlockImageData(&planes_), 0);
    }
  }
  CamStatus status() const { return status_; }
  const ImagePlanes& planes() const { return planes_; }

 private:
  CamImage* image_;
  ImagePlanes planes_{};
  CamStatus status_;
};

}  // namespace depthscope::vcamtest
