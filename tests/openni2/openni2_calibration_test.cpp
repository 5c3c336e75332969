// The OpenNI2 back end's calibration (CamCalibration), through the real libOpenNI2 and our test
// driver: every profile's pinhole from the fields of view the driver reports (vcam's pinhole,
// whose scene it shows), and a recording's from the fields of view the file keeps.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"
#include "tests/openni2/test_recording.h"
#include "vcam/scene.h"

namespace depthscope {
namespace {

struct BackEnd {
  CamSessionCreateFn createSession = nullptr;
  int32_t (*createFileCapture)(const char*, char*, size_t, CamCapture**) = nullptr;
  int64_t (*liveObjects)() = nullptr;
};

const BackEnd& Loaded() {
  static const BackEnd backEnd = [] {
    BackEnd b;
    void* handle = dlopen(OPENNI2_BACK_END, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return b;
    b.createSession = reinterpret_cast<CamSessionCreateFn>(dlsym(handle, "CamSession_Create"));
    b.createFileCapture =
        reinterpret_cast<decltype(b.createFileCapture)>(dlsym(handle, "openni2_CreateFileCapture"));
    b.liveObjects =
        reinterpret_cast<decltype(b.liveObjects)>(dlsym(handle, "openni2_LiveObjectCount"));
    return b;
  }();
  return backEnd;
}

class OpenNi2CalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(Loaded().createSession, nullptr) << dlerror(); }
  void TearDown() override { EXPECT_EQ(Loaded().liveObjects(), 0); }
};

RuntimeRef<CamCapture::VideoStream> StreamOf(CamCapture::Device* device, int32_t index) {
  void* s = nullptr;
  EXPECT_EQ(device->CreateStream(index, kInterfaceVideoStream, &s), 0);
  return RuntimeRef<CamCapture::VideoStream>(static_cast<CamCapture::VideoStream*>(s));
}

// Every profile of `device`'s streams calibrated as vcam's pinhole at its size; with `halves`
// every other profile is the one before it at half size, whose pixel x is its pixel 2x.
void ExpectScenePinholes(CamCapture::Device* device, const char* what, bool halves) {
  StreamInfo info{};
  int profiles = 0;
  for (int32_t s = 0; device->QueryStreamInfo(s, &info) == 0; ++s) {
    RuntimeRef<CamCapture::VideoStream> stream = StreamOf(device, s);
    ASSERT_TRUE(stream);
    auto* view = static_cast<CamCalibration*>(stream->CastInterface(kInterfaceCalibration));
    ASSERT_NE(view, nullptr);
    VideoProfile p{};
    for (uint32_t i = 0; stream->QueryProfile(i, &p) == 0; ++i, ++profiles) {
      SCOPED_TRACE(::testing::Message()
                   << what << ", stream " << s << ", " << p.width << "x" << p.height);
      StreamCalibration c{};
      ASSERT_EQ(view->QueryCalibration(i, &c), 0) << "no calibration from the fields of view";
      vcam::ScenePinhole pin = vcam::PinholeFor(p.width, p.height);
      if (halves && i % 2 == 1) {
        const vcam::ScenePinhole full = vcam::PinholeFor(2 * p.width, 2 * p.height);
        pin = {full.fx / 2, full.fy / 2, full.cx / 2, full.cy / 2};
      }
      EXPECT_EQ(c.width, p.width);
      EXPECT_NEAR(c.fx, pin.fx, 1e-3 * pin.fx) << "fx not from the horizontal field of view";
      EXPECT_NEAR(c.fy, pin.fy, 1e-3 * pin.fy) << "fy not from the vertical field of view";
      EXPECT_NEAR(c.cx, pin.cx, 1e-3) << "principal point not at the centre";
      EXPECT_NEAR(c.cy, pin.cy, 1e-3);
      EXPECT_FLOAT_EQ(c.metresPerUnit, info.imageType == kImageTypeDepth ? 0.001f : 0.0f)
          << "depth is delivered in millimetres whatever the mode";
      EXPECT_EQ(c.source, kCalibrationSourceFieldOfView);
      EXPECT_EQ(c.flags & kCalibrationRegistered, 0u) << "the driver does not register depth";
    }
  }
  EXPECT_GT(profiles, 0) << what << ": no profiles";
}

TEST_F(OpenNi2CalibrationTest, EveryProfileTakesItsPinholeFromTheDriversFieldsOfView) {
  RuntimeRef<CamSession> session;
  ASSERT_EQ(Loaded().createSession(session.put()), 0);
  ModuleDescription templ{};
  templ.group = kModuleGroupCapture;
  ModuleDescription desc{};
  ASSERT_EQ(session->QueryModuleDescription(&templ, 0, &desc), 0);
  void* module = nullptr;
  ASSERT_EQ(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module), 0);
  RuntimeRef<CamCapture> capture(static_cast<CamCapture*>(module));
  RuntimeRef<CamCapture::Device> device;
  ASSERT_EQ(capture->CreateDevice(0, device.put()), 0);
  ExpectScenePinholes(device.get(), "the live camera", false);
}

TEST_F(OpenNi2CalibrationTest, ARecordingTakesItsPinholeFromTheFieldsOfViewItKeeps) {
  const std::string path =
      ::testing::TempDir() + "openni2_calibration_" + std::to_string(getpid()) + ".oni";
  std::string recordError;
  ASSERT_TRUE(openni2test::RecordFromTestDriver(path, 0.5, &recordError)) << recordError;
  {
    RuntimeRef<CamCapture> capture;
    char error[256] = "";
    ASSERT_EQ(Loaded().createFileCapture(path.c_str(), error, sizeof error, capture.put()), 0)
        << error;
    RuntimeRef<CamCapture::Device> device;
    ASSERT_EQ(capture->CreateDevice(0, device.put()), 0);
    ExpectScenePinholes(device.get(), "the recording", true);
  }
  unlink(path.c_str());
}

}  // namespace
}  // namespace depthscope
