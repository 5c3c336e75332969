// The OpenNI2 back end's calibration (CamCalibration), through the real libOpenNI2 and our test
// driver: every profile's pinhole from the fields of view the driver reports (vcam's pinhole,
// whose scene it shows), and a recording's from the fields of view the file keeps.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "runtime/cam_interfaces.h"
#include "runtime/cam_labels.h"
#include "runtime/runtime_ref.h"
#include "runtime/stream_calibration.h"
#include "tests/openni2/test_recording.h"
#include "vcam/scene.h"

namespace depthscope {
namespace {

// Checks pinholes the OpenNI2 back end computes against the scene's own, for live streams and for
// a recording. The back end is a shared library loaded at run time and entered through three
// looked-up functions, whose pointers stay null if loading fails. A test goes from session or file
// to capture, device and stream, then asks the stream for its calibration view and queries it by
// profile index. References are held in locals, so they are gone when the fixture counts the back
// end's live objects after each test.
struct BackEnd {
  CamSessionCreateFn createSession = nullptr;
  int32_t (*createFileCapture)(const char*, char*, size_t, CamCapture**) = nullptr;
  int64_t (*liveObjects)() = nullptr;
};

// The library is loaded once, on the first call, and stays loaded for the rest of the process, so
// the tests share one instance and its object count.
const BackEnd& Loaded() {
  static const BackEnd backEnd = [] {
    BackEnd b;
    // RTLD_NOW resolves undefined functions here, so a missing one makes dlopen fail instead of
    // stopping a later call. RTLD_LOCAL keeps the library's symbols from resolving references in
    // libraries loaded afterwards.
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
  // Runs after the test body has returned and its locals are destroyed. A reference kept in a
  // fixture member would still be counted here.
  void TearDown() override { EXPECT_EQ(Loaded().liveObjects(), 0); }
};

// The cast from void* is valid only because the interface asked for is the type cast to. The check
// is EXPECT because ASSERT cannot be used in a function that returns a value; callers test the
// reference themselves.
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
    // The view is a plain pointer, used only while `stream` holds the object it came from.
    auto* view = static_cast<CamCalibration*>(stream->CastInterface(kInterfaceCalibration));
    ASSERT_NE(view, nullptr);
    VideoProfile p{};
    // The first index that is refused ends the list. `profiles` runs on across the streams while
    // `i` starts again for each.
    for (uint32_t i = 0; stream->QueryProfile(i, &p) == 0; ++i, ++profiles) {
      SCOPED_TRACE(::testing::Message()
                   << what << ", stream " << s << ", " << p.width << "x" << p.height);
      StreamCalibration c{};
      ASSERT_EQ(view->QueryCalibration(i, &c), 0) << "no calibration from the fields of view";
      vcam::ScenePinhole pin = vcam::PinholeFor(p.width, p.height);
      // An odd profile of 320x240 is compared with the 640x480 pinhole, all four values halved,
      // and not with the pinhole computed for 320x240 itself.
      if (halves && i % 2 == 1) {
        const vcam::ScenePinhole full = vcam::PinholeFor(2 * p.width, 2 * p.height);
        pin = {full.fx / 2, full.fy / 2, full.cx / 2, full.cy / 2};
      }
      EXPECT_EQ(c.width, p.width);
      // The tolerance is relative: at 640 wide, 60 degrees across gives fx = 320 / tan(30 degrees)
      // = 554.26, so about 0.55 is allowed. The principal point below gets a fixed 0.001 pixel.
      EXPECT_NEAR(c.fx, pin.fx, 1e-3 * pin.fx) << "fx not from the horizontal field of view";
      EXPECT_NEAR(c.fy, pin.fy, 1e-3 * pin.fy) << "fy not from the vertical field of view";
      EXPECT_NEAR(c.cx, pin.cx, 1e-3) << "principal point not at the centre";
      EXPECT_NEAR(c.cy, pin.cy, 1e-3);
      // The driver's 160x120 depth mode sends tenths of a millimetre, and 0.001 is expected there
      // too. Streams other than depth have no unit, given as 0.
      EXPECT_FLOAT_EQ(c.metresPerUnit, info.imageType == kImageTypeDepth ? 0.001f : 0.0f)
          << "depth is delivered in millimetres whatever the mode";
      EXPECT_EQ(c.source, kCalibrationSourceFieldOfView);
      EXPECT_EQ(c.flags & kCalibrationRegistered, 0u) << "the driver does not register depth";
    }
  }
  // Without this a device that lists no streams or profiles would pass, since the loops would
  // check nothing.
  EXPECT_GT(profiles, 0) << what << ": no profiles";
}

TEST_F(OpenNi2CalibrationTest, EveryProfileTakesItsPinholeFromTheDriversFieldsOfView) {
  RuntimeRef<CamSession> session;
  ASSERT_EQ(Loaded().createSession(session.put()), 0);
  // Only the group is filled in, so index 0 asks for the first capture module whatever its other
  // fields.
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

// The live camera's device, through the back end's capture module.
RuntimeRef<CamCapture::Device> LiveDevice(RuntimeRef<CamSession>& session,
                                          RuntimeRef<CamCapture>& capture) {
  // The session and capture go back through the caller's references. Callers declare them before
  // the device, so they are destroyed after it. A failed step can leave the device null, which
  // callers must test.
  RuntimeRef<CamCapture::Device> device;
  EXPECT_EQ(Loaded().createSession(session.put()), 0);
  if (!session) return device;
  ModuleDescription templ{};
  templ.group = kModuleGroupCapture;
  ModuleDescription desc{};
  EXPECT_EQ(session->QueryModuleDescription(&templ, 0, &desc), 0);
  void* module = nullptr;
  EXPECT_EQ(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module), 0);
  capture = RuntimeRef<CamCapture>(static_cast<CamCapture*>(module));
  if (capture) {
    EXPECT_EQ(capture->CreateDevice(0, device.put()), 0);
  }
  return device;
}

TEST_F(OpenNi2CalibrationTest, AskedForRegistrationDepthTakesTheColourPinholeRegistered) {
  RuntimeRef<CamSession> session;
  RuntimeRef<CamCapture> capture;
  RuntimeRef<CamCapture::Device> device = LiveDevice(session, capture);
  ASSERT_TRUE(device);
  // Neither 0 nor 1, so a query that succeeds without writing the value fails the comparison
  // below.
  float value = -1;
  ASSERT_EQ(device->QueryProperty(kPropertyDepthRegistration, &value), 0)
      << "a driver that registers depth is not offered";
  EXPECT_EQ(value, 0.0f) << "registration on before it was asked for";
  ASSERT_EQ(device->SetProperty(kPropertyDepthRegistration, 1.0f), 0);
  ASSERT_EQ(device->QueryProperty(kPropertyDepthRegistration, &value), 0);
  EXPECT_EQ(value, 1.0f) << "the request is not reported back";
  // Index 0 is depth and 1 is colour, the order in which the test driver lists its sensors.
  RuntimeRef<CamCapture::VideoStream> depth = StreamOf(device.get(), 0);
  RuntimeRef<CamCapture::VideoStream> colour = StreamOf(device.get(), 1);
  ASSERT_TRUE(depth && colour);
  auto* depthView = static_cast<CamCalibration*>(depth->CastInterface(kInterfaceCalibration));
  auto* colourView = static_cast<CamCalibration*>(colour->CastInterface(kInterfaceCalibration));
  StreamCalibration colourLens{};
  ASSERT_EQ(colourView->QueryCalibration(0, &colourLens), 0);
  VideoProfile p{};
  for (uint32_t i = 0; depth->QueryProfile(i, &p) == 0; ++i) {
    SCOPED_TRACE(::testing::Message() << "depth " << p.width << "x" << p.height);
    StreamCalibration c{};
    ASSERT_EQ(depthView->QueryCalibration(i, &c), 0);
    EXPECT_NE(c.flags & kCalibrationRegistered, 0u) << "registered depth not flagged";
    // The colour calibration of profile 0 is brought to the depth profile's size: from 640 to 320
    // wide, fx goes from 554.26 to 277.13.
    const StreamCalibration want = ScaledCalibration(colourLens, p.width, p.height);
    EXPECT_NEAR(c.fx, want.fx, 1e-3) << "depth kept its own pinhole, not the colour camera's";
    EXPECT_NEAR(c.fy, want.fy, 1e-3);
    EXPECT_NEAR(c.cx, want.cx, 1e-3);
    EXPECT_NEAR(c.cy, want.cy, 1e-3);
    EXPECT_FLOAT_EQ(c.metresPerUnit, 0.001f) << "depth's unit lost with its pinhole";
  }
  ASSERT_EQ(device->SetProperty(kPropertyDepthRegistration, 0.0f), 0);
  StreamCalibration own{};
  // The same view is asked again, so calibration has to follow the device's present setting, not
  // the one in force when the stream was created.
  ASSERT_EQ(depthView->QueryCalibration(0, &own), 0);
  EXPECT_EQ(own.flags & kCalibrationRegistered, 0u) << "registration stays after it was undone";
}

TEST_F(OpenNi2CalibrationTest, ADriverThatCannotRegisterRefusesTheRequest) {
  // The driver runs in this process and reads the variable at each support check, so it must stay
  // set while the device is in use. The inner block releases the device before it is unset.
  setenv("DEPTHSCOPE_ONI_TEST_NO_REGISTRATION", "1", 1);
  {
    RuntimeRef<CamSession> session;
    RuntimeRef<CamCapture> capture;
    RuntimeRef<CamCapture::Device> device = LiveDevice(session, capture);
    ASSERT_TRUE(device);
    float value = -1;
    EXPECT_EQ(device->SetProperty(kPropertyDepthRegistration, 1.0f), kStatusUnsupported);
    EXPECT_EQ(device->QueryProperty(kPropertyDepthRegistration, &value), kStatusUnsupported);
  }
  unsetenv("DEPTHSCOPE_ONI_TEST_NO_REGISTRATION");
}

TEST_F(OpenNi2CalibrationTest, ARecordingTakesItsPinholeFromTheFieldsOfViewItKeeps) {
  // The process id keeps test programs running at the same time from writing to one file.
  const std::string path =
      ::testing::TempDir() + "openni2_calibration_" + std::to_string(getpid()) + ".oni";
  std::string recordError;
  ASSERT_TRUE(openni2test::RecordFromTestDriver(path, 0.5, &recordError)) << recordError;
  {
    RuntimeRef<CamCapture> capture;
    // Starts empty so that the failure message has a terminated string to print even if nothing
    // was written to it.
    char error[256] = "";
    ASSERT_EQ(Loaded().createFileCapture(path.c_str(), error, sizeof error, capture.put()), 0)
        << error;
    RuntimeRef<CamCapture::Device> device;
    ASSERT_EQ(capture->CreateDevice(0, device.put()), 0);
    // A failed ASSERT in the helper leaves only the helper, so the file is still removed below.
    ExpectScenePinholes(device.get(), "the recording", true);
  }
  unlink(path.c_str());
}

}  // namespace
}  // namespace depthscope
