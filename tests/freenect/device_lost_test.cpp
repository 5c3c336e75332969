// A Kinect unplugged and plugged in again, on a stand-in libfreenect (unpluggable_kinect.c,
// loaded through LD_LIBRARY_PATH by CTest): no USB device can be unplugged on a test machine,
// and the replay library never loses its device.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <thread>

#include <libfreenect.h>

#include <vector>

#include "capture/device_controls.h"
#include "freenect/freenect.h"
#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"
#include "tests/support/capture_device.h"

namespace depthscope::kinecttest {
namespace {

constexpr int32_t kDepthStream = 1;
constexpr int kMillimetreMode = 5;  // FREENECT_DEPTH_MM

// The stand-in's controls, found in the libfreenect the back end loaded.
struct Controls {
  void (*unplug)() = nullptr;
  void (*plug)() = nullptr;
  void (*hold)(int) = nullptr;
  int (*depthFormat)() = nullptr;
  int (*flag)(int) = nullptr;
};

Controls FindControls() {
  Controls c;
  void* library = dlopen("libfreenect.so.0.5", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return c;
  c.unplug = reinterpret_cast<void (*)()>(dlsym(library, "unpluggable_kinect_unplug"));
  c.plug = reinterpret_cast<void (*)()>(dlsym(library, "unpluggable_kinect_plug"));
  c.hold = reinterpret_cast<void (*)(int)>(dlsym(library, "unpluggable_kinect_hold"));
  c.depthFormat = reinterpret_cast<int (*)()>(dlsym(library, "unpluggable_kinect_depth_format"));
  c.flag = reinterpret_cast<int (*)(int)>(dlsym(library, "unpluggable_kinect_flag"));
  return c;
}

struct Read {
  CamStatus started = kStatusFailed;  // ReadStreamAsync's status
  CamStatus completed = kStatusNotComplete;
  uint16_t sample = 0;  // the first depth sample of a completed frame
};

Read ReadOnce(CamCapture::VideoStream& stream) {
  Read read;
  RuntimeRef<CamImage> image;
  RuntimeRef<CamScheduler::SyncPoint> sync;
  read.started = stream.ReadStreamAsync(image.put(), sync.put());
  if (read.started < 0) return read;
  read.completed = sync->Wait(10000);
  if (read.completed < 0) return read;
  ImagePlanes planes{};
  if (image->LockImageData(kAccessRead, 0, 0, &planes) >= 0) {
    read.sample = reinterpret_cast<const uint16_t*>(planes.planes[0])[0];
    image->UnlockImageData(&planes);
  }
  return read;
}

TEST(DeviceLost, InFlightReadsEndWithMinus202AndTheKinectIsFoundAgainOnALaterRead) {
  const Controls kinect = FindControls();
  ASSERT_NE(kinect.unplug, nullptr) << "not running on the stand-in libfreenect";

  CamSession* made = nullptr;
  ASSERT_EQ(CamSession_Create(&made), kStatusSuccess);
  RuntimeRef<CamSession> session(made);
  ModuleDescription templ{};
  templ.group = 4;
  templ.subgroup = 2;
  ModuleDescription desc{};
  ASSERT_EQ(session->QueryModuleDescription(&templ, 0, &desc), kStatusSuccess);
  void* module = nullptr;
  ASSERT_EQ(session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module),
            kStatusSuccess);
  RuntimeRef<CamCapture> capture(static_cast<CamCapture*>(module));
  DeviceInfo info{};
  ASSERT_EQ(capture->QueryDeviceInfo(0, &info), kStatusSuccess);
  EXPECT_EQ(std::u16string(info.name), u"Kinect TEST0001");  // named by its serial
  RuntimeRef<CamCapture::Device> device;
  ASSERT_EQ(capture->CreateDevice(0, device.put()), kStatusSuccess);
  void* made_stream = nullptr;
  ASSERT_EQ(device->CreateStream(kDepthStream, kInterfaceVideoStream, &made_stream),
            kStatusSuccess);
  RuntimeRef<CamCapture::VideoStream> stream(static_cast<CamCapture::VideoStream*>(made_stream));

  // The millimetre mode is offered, so it is used, and its values arrive unconverted.
  const Read first = ReadOnce(*stream.get());
  ASSERT_EQ(first.completed, kStatusSuccess);
  EXPECT_EQ(kinect.depthFormat(), kMillimetreMode);
  EXPECT_GT(first.sample, 0);
  EXPECT_LT(first.sample, 300);  // a frame number, where the disparity table gives 300 mm or more

  // Unplugged while a read waits for its frame: it completes with -202. Held first, so that no
  // frame arrives; a frame kept from before serves the first read at once.
  kinect.hold(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  CamStatus inFlight = kStatusNotComplete;
  for (int attempt = 0; attempt < 2 && inFlight != kStatusDeviceLost; ++attempt) {
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> sync;
    ASSERT_EQ(stream->ReadStreamAsync(image.put(), sync.put()), kStatusSuccess);
    if (sync->Wait(200) == kStatusSuccess) continue;  // the kept frame
    kinect.unplug();
    inFlight = sync->Wait(10000);
  }
  EXPECT_EQ(inFlight, kStatusDeviceLost);
  // Away: read starts fail with -202.
  EXPECT_EQ(ReadOnce(*stream.get()).started, kStatusDeviceLost);

  // Plugged in again: a later read start finds it, and frames come again.
  kinect.hold(0);
  kinect.plug();
  Read back;
  for (int attempt = 0; attempt < 500 && back.started < 0; ++attempt) {
    back = ReadOnce(*stream.get());
    if (back.started < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(back.started, kStatusSuccess);
  EXPECT_EQ(back.completed, kStatusSuccess);
  EXPECT_GT(back.sample, first.sample);
  EXPECT_EQ(ReadOnce(*stream.get()).completed, kStatusSuccess);
}

// The replay library has no freenect_set_flag, so the colour camera's flags are shown on the
// stand-in, which has it and no motor: auto exposure and auto white balance listed, passed to
// freenect_set_flag and read back; tilt and led absent.
TEST(CameraFlags, AutoExposureAndWhiteBalanceReachTheFlagsAndTheMissingMotorIsAbsent) {
  const Controls kinect = FindControls();
  ASSERT_NE(kinect.flag, nullptr) << "not running on the stand-in libfreenect";
  CamSession* made = nullptr;
  ASSERT_EQ(CamSession_Create(&made), kStatusSuccess);
  RuntimeRef<CamSession> session(made);
  depthscope::testing::CaptureDevice opened =
      depthscope::testing::OpenCaptureDevice(session.get(), 0);
  ASSERT_TRUE(opened.device);
  const std::vector<DeviceControl> listed = ListDeviceControls(opened.device.get());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "auto_exposure");
  EXPECT_EQ(listed[1].name, "auto_white_balance");
  const struct {
    const char* fault;
    int32_t label;
    float value;
    int flag;
  } cases[] = {
      {"auto exposure off not passed on", kPropertyAutoExposure, 0, FREENECT_AUTO_EXPOSURE},
      {"auto white balance off not passed on", kPropertyAutoWhiteBalance, 0,
       FREENECT_AUTO_WHITE_BALANCE},
      {"auto exposure on not passed on", kPropertyAutoExposure, 1, FREENECT_AUTO_EXPOSURE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(opened.device->SetProperty(c.label, c.value), kStatusSuccess);
    EXPECT_EQ(kinect.flag(c.flag), static_cast<int>(c.value));
    float back = -1;
    ASSERT_EQ(opened.device->QueryProperty(c.label, &back), kStatusSuccess);
    EXPECT_EQ(back, c.value);
  }
  EXPECT_EQ(opened.device->SetProperty(kPropertyAutoWhiteBalance, 2.0f), kStatusOutOfRange);
  EXPECT_EQ(kinect.flag(FREENECT_AUTO_WHITE_BALANCE), 0) << "a refused value reached the flag";
  float value = 0;
  EXPECT_EQ(opened.device->QueryProperty(kPropertyTilt, &value), kStatusUnsupported);
  EXPECT_EQ(opened.device->SetProperty(kPropertyLed, 1.0f), kStatusUnsupported);
}

}  // namespace
}  // namespace depthscope::kinecttest
