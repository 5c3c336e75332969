// The V4L2 back end through the runtime's interfaces, over the device model
// (device_model/device_model.h), which this program links so that its open, ioctl, mmap and
// poll serve the nodes under a test folder: the listing, the frames of each format, faults,
// stopping during a slow camera, and nothing left after release.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "capture/device_controls.h"
#include "dispatch/dispatch_session.h"
#include "panel/device_watch.h"
#include "pipeline/device_listing.h"
#include "pipeline/util_pipeline.h"
#include "provider_kit/frame_formats.h"
#include "runtime/runtime_ref.h"
#include "tests/app/viewer_test_support.h"
#include "tests/support/capture_device.h"
#include "tests/support/device_list_waiting.h"
#include "tests/support/frame_reading.h"
#include "tests/support/loss_counting_pipeline.h"
#include "tests/v4l2/device_model/device_model.h"
#include "tests/v4l2/device_model/pattern.h"

namespace depthscope {
namespace {

using testing::ListedNames;
using testing::Locked;
using testing::LossCountingPipeline;
using testing::PollUntilFetched;
using testing::WaitForListing;

using Clock = std::chrono::steady_clock;
namespace model = v4l2model;

// The back end, loaded once as the dispatcher loads it (local symbols) and never unloaded.
struct BackEnd {
  CamSessionCreateFn createSession = nullptr;
  int64_t (*liveObjects)() = nullptr;
};

const BackEnd& Loaded() {
  static const BackEnd backEnd = [] {
    BackEnd b;
    void* handle = dlopen(V4L2_BACK_END, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return b;
    b.createSession = reinterpret_cast<CamSessionCreateFn>(dlsym(handle, "CamSession_Create"));
    b.liveObjects =
        reinterpret_cast<decltype(b.liveObjects)>(dlsym(handle, "v4l2_LiveObjectCount"));
    return b;
  }();
  return backEnd;
}

RuntimeRef<CamSession> MakeSession() {
  RuntimeRef<CamSession> session;
  EXPECT_EQ(Loaded().createSession(session.put()), 0);
  return session;
}

// Frame n of the model's Z16 node at `step` (1: full, 2: its half) of 640x480.
std::vector<uint8_t> ModelDepth(uint32_t n, uint32_t step) {
  const uint32_t w = 640 / step, h = 480 / step;
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 2);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint16_t v = model::DepthAt(x * step, y * step, n);
      std::memcpy(&out[(static_cast<size_t>(y) * w + x) * 2], &v, 2);
    }
  return out;
}

// Frame n of the model's 640x480 YUYV node at `step`: a half pair is the first pixels of two
// pairs, with the first pair's chroma (provider_kit/half_size.h).
std::vector<uint8_t> ModelYuyv(uint32_t n, uint32_t step) {
  const uint32_t pairs = 320 / step, h = 480 / step;
  std::vector<uint8_t> out(static_cast<size_t>(pairs) * 4 * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t p = 0; p < pairs; ++p) {
      uint8_t* o = &out[(static_cast<size_t>(y) * pairs + p) * 4];
      const uint32_t sy = y * step;
      if (step == 1) {
        for (uint32_t i = 0; i < 4; ++i) o[i] = model::YuyvAt(p, i, sy, n);
      } else {
        o[0] = model::YuyvAt(2 * p, 0, sy, n);
        o[1] = model::YuyvAt(2 * p, 1, sy, n);
        o[2] = model::YuyvAt(2 * p + 1, 0, sy, n);
        o[3] = model::YuyvAt(2 * p, 3, sy, n);
      }
    }
  return out;
}

// Frame n of the model's infrared node at `step` of `width` x 480: one byte per pixel from
// `at` (GREY, or Y8I's left image), or a 16-bit sample (Y16).
template <auto At, uint32_t kWidth>
std::vector<uint8_t> ModelIr(uint32_t n, uint32_t step) {
  const uint32_t w = kWidth / step, h = 480 / step;
  using Sample = decltype(At(0, 0, 0));
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * sizeof(Sample));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const Sample v = At(x * step, y * step, n);
      std::memcpy(&out[(static_cast<size_t>(y) * w + x) * sizeof(Sample)], &v, sizeof(Sample));
    }
  return out;
}

// The frame number a depth frame carries in its first sample.
uint32_t DepthFrameNumber(const std::vector<uint8_t>& frame) {
  uint16_t v = 0;
  std::memcpy(&v, frame.data(), 2);
  return v;
}

class V4l2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Loaded().createSession, nullptr) << dlerror();
    root_ = std::filesystem::path(::testing::TempDir()) /
            ("v4l2-model-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    model::Install(root_.string(), model::StandardCameras());
    setenv("DEPTHSCOPE_V4L2_ROOT", root_.c_str(), 1);
  }
  // Every runtime object released, every node closed.
  void TearDown() override {
    EXPECT_EQ(Loaded().liveObjects(), 0);
    EXPECT_EQ(model::OpenNodes(), 0);
    unsetenv("DEPTHSCOPE_V4L2_ROOT");
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
};

TEST_F(V4l2Test, ListsBothCamerasWithEveryProfileAndNamesTheLockedNodeOnce) {
  apptest::MemoryFile out, diagnostics;
  ::testing::internal::CaptureStderr();
  for (int listing = 0; listing < 2; ++listing) {
    RuntimeRef<CamSession> session = MakeSession();
    if (listing == 0) ListDevices(session.get(), out.file(), diagnostics.file());
  }
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.Text(),
            "capture module 0: V4L2 cameras\n"
            "  device 0: Model Depth Camera (serial DC0001)\n"
            "    stream 0: depth\n"
            "      DEPTH16 (0x20000) 640x480 at 30 fps\n"
            "      DEPTH16 (0x20000) 320x240 at 30 fps\n"
            "      DEPTH16 (0x20000) 640x480 at 15 fps\n"
            "      DEPTH16 (0x20000) 320x240 at 15 fps\n"
            "    stream 1: colour\n"
            "      YUY2 (0x10001) 640x480 at 30 fps\n"
            "      YUY2 (0x10001) 320x240 at 30 fps\n"
            "    stream 2: infrared\n"
            "      GREY8 (0x40001) 848x480 at 30 fps\n"
            "      GREY8 (0x40001) 424x240 at 30 fps\n"
            "      GREY8 (0x40001) 640x480 at 30 fps\n"
            "      GREY8 (0x40001) 320x240 at 30 fps\n"
            "      GREY16 (0x40002) 640x480 at 30 fps\n"
            "      GREY16 (0x40002) 320x240 at 30 fps\n"
            "  device 1: Model Webcam (serial WC0002)\n"
            "    stream 0: colour\n"
            "      BGRA (0x10002) 1280x720 at 30 fps\n"
            "      BGRA (0x10002) 640x360 at 30 fps\n"
            "      BGRA (0x10002) 640x480 at 30 fps\n"
            "      BGRA (0x10002) 320x240 at 30 fps\n"
            "      YUY2 (0x10001) 640x480 at 30 fps\n"
            "      YUY2 (0x10001) 320x240 at 30 fps\n"
            "      YUY2 (0x10001) 160x120 at 30 fps\n");
  EXPECT_EQ(diagnostics.Text(), "");
  EXPECT_EQ(told, "depthscope: V4L2 node " + (root_ / "dev/video6").string() +
                      " skipped: cannot open it: Permission denied (see the note on the video "
                      "group in the README)\n");
}

TEST_F(V4l2Test, WithoutNodesNothingIsListed) {
  setenv("DEPTHSCOPE_V4L2_ROOT", (root_ / "empty").c_str(), 1);
  apptest::MemoryFile out, diagnostics;
  RuntimeRef<CamSession> session = MakeSession();
  ListDevices(session.get(), out.file(), diagnostics.file());
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(diagnostics.Text(), "");
}

// Each format read through a pipeline: exactly the model's frame, at full and half size.
TEST_F(V4l2Test, EveryFormatDeliversTheModelsFrame) {
  struct Case {
    const char* catches;
    uint32_t image, width, height, format;  // `image`: the format requested
    std::vector<uint8_t> (*want)(uint32_t n, uint32_t step);
    uint32_t step;
  };
  const Case cases[] = {
      {"Z16 not copied as it is", kImageTypeDepth, 640, 480, kFormatDepth, ModelDepth, 1},
      {"Z16's half not sampled at (2x, 2y)", kImageTypeDepth, 320, 240, kFormatDepth, ModelDepth,
       2},
      {"YUYV not copied as it is", kImageTypeColor, 640, 480, kFormatColorYuy2, ModelYuyv, 1},
      {"YUYV's half not sampled by pairs", kImageTypeColor, 320, 240, kFormatColorYuy2, ModelYuyv,
       2},
      {"Y8I not its left image", kImageTypeIr, 848, 480, kFormatIrGrey8,
       ModelIr<model::GreyAt, 848>, 1},
      {"Y8I's half not the left image's (2x, 2y)", kImageTypeIr, 424, 240, kFormatIrGrey8,
       ModelIr<model::GreyAt, 848>, 2},
      {"GREY not copied as it is", kImageTypeIr, 640, 480, kFormatIrGrey8,
       ModelIr<model::GreyAt, 640>, 1},
      {"GREY's half not sampled at (2x, 2y)", kImageTypeIr, 320, 240, kFormatIrGrey8,
       ModelIr<model::GreyAt, 640>, 2},
      {"Y16 not copied as it is", kFormatIrGrey16, 640, 480, kFormatIrGrey16,
       ModelIr<model::Grey16At, 640>, 1},
      {"Y16's half not sampled at (2x, 2y)", kFormatIrGrey16, 320, 240, kFormatIrGrey16,
       ModelIr<model::Grey16At, 640>, 2},
  };
  RuntimeRef<CamSession> session = MakeSession();
  for (const Case& c : cases) {
    UtilPipeline pipeline(session.get(), nullptr, false);
    pipeline.RequestImage(c.image, c.width, c.height);
    ASSERT_TRUE(pipeline.Initialize()) << c.catches;
    // Two frames in a row, so that the second shows the stream goes on.
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(PollUntilFetched(pipeline)) << c.catches;
      CamImage* image = pipeline.GetImage(ImageTypeOf(c.image));
      ASSERT_NE(image, nullptr) << c.catches;
      const std::vector<uint8_t> got =
          Locked(image, c.format, kit::PackedPitch(c.format, c.width), c.height);
      const bool wide = c.format == kFormatDepth || c.format == kFormatIrGrey16;
      const uint32_t n = wide ? DepthFrameNumber(got) : got.at(0);
      EXPECT_EQ(n, static_cast<uint32_t>(frame)) << c.catches;
      EXPECT_TRUE(got == c.want(n, c.step)) << c.catches;
      pipeline.FinishFrame();
    }
  }
}

TEST_F(V4l2Test, MjpgIsDecodedWithinJpegsToleranceOfThePictureEncoded) {
  RuntimeRef<CamSession> session = MakeSession();
  for (uint32_t step : {1u, 2u}) {
    const uint32_t w = 1280 / step, h = 720 / step;
    UtilPipeline pipeline(session.get(), nullptr, false);
    pipeline.RequestImage(kImageTypeColor, w, h);
    ASSERT_TRUE(pipeline.Initialize());
    ASSERT_TRUE(PollUntilFetched(pipeline));
    CamImage* image = pipeline.GetImage(kImageTypeColor);
    ASSERT_NE(image, nullptr);
    const std::vector<uint8_t> got = Locked(image, kFormatColorBgra, w * 4, h);
    ASSERT_EQ(got.size(), static_cast<size_t>(w) * h * 4);
    std::vector<uint8_t> picture(1280 * 720 * 4);
    model::PictureBgra(1280, 720, picture.data());
    int worst = 0;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        for (uint32_t c = 0; c < 4; ++c) {
          const int a = got[(static_cast<size_t>(y) * w + x) * 4 + c];
          const int b = picture[(static_cast<size_t>(y * step) * 1280 + x * step) * 4 + c];
          worst = std::max(worst, std::abs(a - b));
        }
    EXPECT_LE(worst, 6) << "step " << step;
  }
}

// A bad frame is dropped and the stream goes on: the depth frames read are numbered 0, 2, 3.
TEST_F(V4l2Test, ABadFrameIsDroppedAndTheStreamGoesOn) {
  struct Case {
    const char* catches;
    model::NodeFaults faults;
  };
  const Case cases[] = {
      {"an error-flagged buffer delivered", {{1}, {}, 0}},
      {"a short frame delivered", {{}, {1}, 0}},
  };
  RuntimeRef<CamSession> session = MakeSession();
  for (const Case& c : cases) {
    model::SetFaults(0, c.faults);
    LossCountingPipeline pipeline(session.get());
    pipeline.RequestImage(kImageTypeDepth, 640, 480);
    ASSERT_TRUE(pipeline.Initialize()) << c.catches;
    std::vector<uint32_t> numbers;
    for (int frame = 0; frame < 3; ++frame) {
      ASSERT_TRUE(PollUntilFetched(pipeline)) << c.catches;
      ASSERT_FALSE(pipeline.IsDeviceLost()) << c.catches;
      CamImage* image = pipeline.GetImage(kImageTypeDepth);
      ASSERT_NE(image, nullptr) << c.catches;
      const std::vector<uint8_t> got = Locked(image, kFormatDepth, 640 * 2, 480);
      numbers.push_back(DepthFrameNumber(got));
      EXPECT_TRUE(got == ModelDepth(numbers.back(), 1)) << c.catches;
      pipeline.FinishFrame();
    }
    EXPECT_EQ(numbers, (std::vector<uint32_t>{0, 2, 3})) << c.catches;
    EXPECT_EQ(pipeline.losses, 0) << c.catches;
  }
}

TEST_F(V4l2Test, UnpluggedTheStreamIsLostAndTheCameraLeavesTheListing) {
  RuntimeRef<CamSession> session = MakeSession();
  {
    LossCountingPipeline pipeline(session.get());
    pipeline.RequestImage(kImageTypeDepth, 640, 480);
    ASSERT_TRUE(pipeline.Initialize());
    ASSERT_TRUE(PollUntilFetched(pipeline));
    ASSERT_FALSE(pipeline.IsDeviceLost());
    pipeline.FinishFrame();
    model::Unplug("1-1");
    const auto limit = Clock::now() + std::chrono::seconds(20);
    while (pipeline.losses == 0) {
      ASSERT_LT(Clock::now(), limit);
      ASSERT_TRUE(PollUntilFetched(pipeline));
      pipeline.FinishFrame();
    }
    EXPECT_TRUE(pipeline.IsDeviceLost());
  }
  apptest::MemoryFile out, diagnostics;
  ::testing::internal::CaptureStderr();
  RuntimeRef<CamSession> after = MakeSession();
  ListDevices(after.get(), out.file(), diagnostics.file());
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.Text().find("Model Depth Camera"), std::string::npos) << out.Text();
  EXPECT_NE(out.Text().find("device 0: Model Webcam (serial WC0002)"), std::string::npos)
      << out.Text();
}

// Each frame's capture time is the timestamp the driver gave its buffer (the model records the
// one it gave each frame, which the frame's first sample numbers), on the host's monotonic
// clock as the buffer's flags say; not the time the back end dequeued or copied it.
TEST_F(V4l2Test, EachFrameCarriesItsBuffersTimestamp) {
  RuntimeRef<CamSession> session = MakeSession();
  UtilPipeline pipeline(session.get(), nullptr, false);
  pipeline.RequestImage(kImageTypeDepth, 640, 480);
  ASSERT_TRUE(pipeline.Initialize());
  int64_t last = -1;
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_TRUE(PollUntilFetched(pipeline));
    CamImage* image = pipeline.GetImage(kImageTypeDepth);
    ASSERT_NE(image, nullptr);
    const uint32_t n = DepthFrameNumber(Locked(image, kFormatDepth, 640 * 2, 480));
    auto* view = static_cast<CamCaptureTime*>(image->CastInterface(kInterfaceCaptureTime));
    ASSERT_NE(view, nullptr);
    CaptureTime taken{};
    ASSERT_EQ(view->QueryCaptureTime(&taken), 0);
    EXPECT_EQ(taken.clock, kClockMonotonic);
    const int64_t given = model::GivenStampMicroseconds(0, n);
    ASSERT_GE(given, 0) << "the model gave frame " << n << " no stamp";
    EXPECT_EQ(taken.microseconds, given) << "frame " << n;
    EXPECT_GT(taken.microseconds, last);
    last = taken.microseconds;
    pipeline.FinishFrame();
  }
}

TEST_F(V4l2Test, UnpluggedAndPluggedInAgainTheStreamResumesWithExactFrames) {
  RuntimeRef<CamSession> session = MakeSession();
  LossCountingPipeline pipeline(session.get());
  pipeline.RequestImage(kImageTypeDepth, 640, 480);
  ASSERT_TRUE(pipeline.Initialize());
  ASSERT_TRUE(PollUntilFetched(pipeline));
  pipeline.FinishFrame();
  model::Unplug("1-1");
  int framesAfter = 0;
  bool replugged = false;
  const auto limit = Clock::now() + std::chrono::seconds(20);
  while (!(pipeline.restored == 1 && framesAfter >= 3)) {
    ASSERT_LT(Clock::now(), limit)
        << pipeline.losses << " losses, " << pipeline.restored << " returns";
    ASSERT_TRUE(PollUntilFetched(pipeline));
    if (pipeline.losses == 1 && !replugged) {
      model::Replug("1-1");
      replugged = true;
    }
    if (!pipeline.IsDeviceLost() && pipeline.restored == 1) {
      CamImage* image = pipeline.GetImage(kImageTypeDepth);
      ASSERT_NE(image, nullptr);
      const std::vector<uint8_t> got = Locked(image, kFormatDepth, 640 * 2, 480);
      EXPECT_TRUE(got == ModelDepth(DepthFrameNumber(got), 1));
      ++framesAfter;
    }
    pipeline.FinishFrame();
  }
  EXPECT_EQ(pipeline.losses, 1);
}

// A camera that gives one frame every 20 s: stopping cuts the read short instead of waiting
// for it. The hang guard is the test's timeout.
TEST_F(V4l2Test, StoppingDuringASlowCameraReturns) {
  model::SetFaults(0, {{}, {}, 20000});
  RuntimeRef<CamSession> session = MakeSession();
  UtilPipeline pipeline(session.get(), nullptr, false);
  pipeline.RequestImage(kImageTypeDepth, 640, 480);
  ASSERT_TRUE(pipeline.Initialize());
  EXPECT_FALSE(pipeline.FetchFrame(false));  // the read is in flight
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pipeline.Stop();
}

// The camera controls, from the colour node's kernel controls (the model's: device_model.h).
constexpr int kColourNode = 2;
constexpr int32_t kDepthCamera = 0, kWebcam = 1;

struct ListedControl {
  const char* name;
  uint32_t kind;
  float minimum, maximum, step, defaultValue;
};

// Each control with the kernel's range: the exposure menu as a bool, the exposure's 100 µs units
// as milliseconds, the gain's own step; only those a camera's nodes have.
TEST_F(V4l2Test, ControlsAreListedWithTheKernelsRangesAndOnlyWhereANodeHasThem) {
  RuntimeRef<CamSession> session = MakeSession();
  const struct {
    int32_t device;
    std::vector<ListedControl> controls;
  } cases[] = {
      {kDepthCamera,
       {{"auto_exposure", kControlBool, 0, 1, 1, 1},
        {"exposure", kControlReal, 0.3f, 204.7f, 0, 16.6f},
        {"gain", kControlInteger, 0, 128, 2, 64},
        {"auto_white_balance", kControlBool, 0, 1, 1, 1}}},
      {kWebcam,
       {{"auto_exposure", kControlBool, 0, 1, 1, 1},
        {"exposure", kControlReal, 0.1f, 500.0f, 0, 15.6f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("device " + std::to_string(c.device));
    testing::CaptureDevice opened = testing::OpenCaptureDevice(session.get(), c.device);
    ASSERT_TRUE(opened.device);
    const std::vector<DeviceControl> listed = ListDeviceControls(opened.device.get());
    ASSERT_EQ(listed.size(), c.controls.size());
    for (size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE(c.controls[i].name);
      EXPECT_EQ(listed[i].name, c.controls[i].name);
      EXPECT_EQ(listed[i].info.kind, c.controls[i].kind);
      EXPECT_FLOAT_EQ(listed[i].info.minimum, c.controls[i].minimum);
      EXPECT_FLOAT_EQ(listed[i].info.maximum, c.controls[i].maximum);
      EXPECT_FLOAT_EQ(listed[i].info.step, c.controls[i].step);
      EXPECT_FLOAT_EQ(listed[i].info.defaultValue, c.controls[i].defaultValue);
      ASSERT_TRUE(listed[i].value.has_value()) << "the node's value is not read";
      EXPECT_FLOAT_EQ(*listed[i].value, c.controls[i].defaultValue);
    }
  }
  testing::CaptureDevice webcam = testing::OpenCaptureDevice(session.get(), kWebcam);
  ASSERT_TRUE(webcam.device);
  float value = 0;
  EXPECT_EQ(webcam.device->QueryProperty(kPropertyGain, &value), kStatusUnsupported)
      << "a control the webcam's node lacks answers";
  EXPECT_EQ(webcam.device->SetProperty(kPropertyAutoWhiteBalance, 0.0f), kStatusUnsupported);
}

// A value set reaches the node's kernel control in its own units, and reads back.
TEST_F(V4l2Test, ASetControlReachesTheKernelControlAndReadsBack) {
  const struct {
    const char* fault;
    int32_t label;
    float value;
    uint32_t kernelId;
    int32_t kernelValue;
  } cases[] = {
      {"exposure not turned from ms into 100 µs units", kPropertyExposure, 20.0f,
       V4L2_CID_EXPOSURE_ABSOLUTE, 200},
      {"exposure not set to the nearest unit", kPropertyExposure, 12.34f,
       V4L2_CID_EXPOSURE_ABSOLUTE, 123},
      {"auto exposure off not the menu's manual mode", kPropertyAutoExposure, 0.0f,
       V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL},
      {"auto exposure on not a mode the menu offers", kPropertyAutoExposure, 1.0f,
       V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY},
      {"gain not passed on", kPropertyGain, 100.0f, V4L2_CID_GAIN, 100},
      {"white balance not passed on", kPropertyAutoWhiteBalance, 0.0f, V4L2_CID_AUTO_WHITE_BALANCE,
       0},
  };
  RuntimeRef<CamSession> session = MakeSession();
  testing::CaptureDevice opened = testing::OpenCaptureDevice(session.get(), kDepthCamera);
  ASSERT_TRUE(opened.device);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(opened.device->SetProperty(c.label, c.value), kStatusSuccess);
    EXPECT_EQ(model::ControlValue(kColourNode, c.kernelId), c.kernelValue);
    float back = -1;
    ASSERT_EQ(opened.device->QueryProperty(c.label, &back), kStatusSuccess);
    EXPECT_NEAR(back, c.value, 0.051f);
  }
  // Set through another descriptor (as another program would), read from the node.
  opened.device->SetProperty(kPropertyGain, 10.0f);
  testing::CaptureDevice again = testing::OpenCaptureDevice(session.get(), kDepthCamera);
  float gain = -1;
  ASSERT_EQ(again.device->QueryProperty(kPropertyGain, &gain), kStatusSuccess);
  EXPECT_EQ(gain, 10.0f) << "the value read is not the node's";
}

// A value a control does not take is refused with -103 and the kernel control keeps its value,
// whether the back end's range or the driver refuses it.
TEST_F(V4l2Test, AValueAControlDoesNotTakeIsRefusedAndNothingChanges) {
  const struct {
    const char* fault;
    int32_t label;
    float value;
    uint32_t kernelId;
  } cases[] = {
      {"exposure above the kernel's maximum", kPropertyExposure, 204.8f,
       V4L2_CID_EXPOSURE_ABSOLUTE},
      {"exposure below the kernel's minimum", kPropertyExposure, 0.2f, V4L2_CID_EXPOSURE_ABSOLUTE},
      {"gain above the maximum", kPropertyGain, 130.0f, V4L2_CID_GAIN},
      {"gain off its step", kPropertyGain, 101.0f, V4L2_CID_GAIN},
      {"auto exposure neither on nor off", kPropertyAutoExposure, 2.0f, V4L2_CID_EXPOSURE_AUTO},
      {"white balance half on", kPropertyAutoWhiteBalance, 0.5f, V4L2_CID_AUTO_WHITE_BALANCE},
  };
  RuntimeRef<CamSession> session = MakeSession();
  testing::CaptureDevice opened = testing::OpenCaptureDevice(session.get(), kDepthCamera);
  ASSERT_TRUE(opened.device);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    const int32_t before = model::ControlValue(kColourNode, c.kernelId);
    EXPECT_EQ(opened.device->SetProperty(c.label, c.value), kStatusOutOfRange);
    EXPECT_EQ(model::ControlValue(kColourNode, c.kernelId), before);
  }
}

// A camera plugged in while the session runs joins the module's list, opens and gives frames;
// unplugged, it leaves the list, and the cameras there before stay where they were.
TEST_F(V4l2Test, ACameraPluggedInAfterStartIsListedReadAndUnpluggedLeavesTheList) {
  RuntimeRef<CamSession> session = MakeSession();
  RuntimeRef<CamCapture> capture = testing::FirstCaptureModule(session.get());
  ASSERT_TRUE(capture);
  const std::vector<std::string> before = ListedNames(capture.get());
  ASSERT_EQ(before.size(), 2u);
  const std::string arriving = "Model Stepwise Camera (serial SW0008)";

  model::Plug(model::StepwiseCamera());
  WaitForListing(capture.get(), arriving, true);
  std::vector<std::string> with = before;
  with.push_back(arriving);
  EXPECT_EQ(ListedNames(capture.get()), with);
  {
    RuntimeRef<CamCapture::Device> device;
    ASSERT_EQ(capture->CreateDevice(2, device.put()), 0);
    RuntimeRef<CamCapture::VideoStream> stream;
    ASSERT_EQ(
        device->CreateStream(0, kInterfaceVideoStream, reinterpret_cast<void**>(stream.put())), 0);
    VideoProfile profile{};
    ASSERT_EQ(stream->QueryProfile(kCurrentProfile, &profile), 0);
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> done;
    ASSERT_EQ(stream->ReadStreamAsync(image.put(), done.put()), 0);
    ASSERT_EQ(done->Wait(10000), 0);
    ImageInfo info{};
    ASSERT_EQ(image->QueryImageInfo(&info), 0);
    EXPECT_EQ(info.width, profile.width);
    EXPECT_EQ(info.height, profile.height);
  }

  model::Unplug("1-4");
  WaitForListing(capture.get(), arriving, false);
  EXPECT_EQ(ListedNames(capture.get()), before);
}

// A node that gives its sizes and intervals as step ranges: the common sizes on its step and
// the rates on its step, each with its half, as the listing shows them.
TEST_F(V4l2Test, AStepRangeNodeOffersTheCommonSizesAndRatesWithinIt) {
  model::Install(root_.string(), {model::StepwiseCamera()});
  apptest::MemoryFile out, diagnostics;
  RuntimeRef<CamSession> session = MakeSession();
  ListDevices(session.get(), out.file(), diagnostics.file());
  std::string want =
      "capture module 0: V4L2 cameras\n"
      "  device 0: Model Stepwise Camera (serial SW0008)\n"
      "    stream 0: depth\n";
  struct Size {
    const char* full;
    const char* half;
  };
  const Size sizes[] = {{"160x120", "80x60"},   {"320x240", "160x120"}, {"640x360", "320x180"},
                        {"640x480", "320x240"}, {"848x480", "424x240"}, {"1280x720", "640x360"}};
  const char* const rates[] = {"5", "6", "10", "15", "30", "60"};
  // A half that is a full size listed before is not listed again (AddMode).
  std::vector<std::string> listed;
  for (const Size& size : sizes) {
    for (const char* rate : rates) {
      for (const char* each : {size.full, size.half}) {
        const std::string line =
            std::string("      DEPTH16 (0x20000) ") + each + " at " + rate + " fps\n";
        if (std::find(listed.begin(), listed.end(), line) != listed.end()) continue;
        listed.push_back(line);
        want += line;
      }
    }
  }
  EXPECT_EQ(out.Text(), want);
  EXPECT_EQ(diagnostics.Text(), "");
}

// The panel's device watch over a V4L2 session: its thread follows a camera plugged in and
// removed, and ends with the watch (TSan checks its list against the app thread's reads).
TEST_F(V4l2Test, ThePanelsDeviceWatchFollowsACameraPluggedInAndRemoved) {
  panel::DeviceWatch watch(MakeSession());
  const std::vector<std::string> before = {"Model Depth Camera (serial DC0001)",
                                           "Model Webcam (serial WC0002)"};
  EXPECT_EQ(watch.Current().names, before);
  // Waits, reading as the panel does each frame, until the names are `want`.
  auto waitFor = [&](const std::vector<std::string>& want) {
    const auto limit = Clock::now() + std::chrono::seconds(20);
    uint64_t seen = watch.Generation();
    while (watch.Current().names != want) {
      ASSERT_LT(Clock::now(), limit) << "the watch does not list what the tree holds";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_GE(watch.Generation(), seen);
      seen = watch.Generation();
    }
  };
  model::Plug(model::StepwiseCamera());
  std::vector<std::string> with = before;
  with.push_back("Model Stepwise Camera (serial SW0008)");
  waitFor(with);
  model::Unplug("1-4");
  waitFor(before);
}

// --with-calibration says the depth unit of a depth profile the camera tells no calibration
// for (UVC's Z16: 1 mm), and nothing of it for the webcam's colour; the plain listing says
// nothing of it.
TEST_F(V4l2Test, TheListingWithCalibrationSaysTheDepthUnitOfADepthProfile) {
  ::testing::internal::CaptureStderr();
  RuntimeRef<CamSession> session = MakeSession();
  ::testing::internal::GetCapturedStderr();
  apptest::MemoryFile plain, withCalibration, diagnostics;
  ListDevices(session.get(), plain.file(), diagnostics.file());
  ListDevices(session.get(), withCalibration.file(), diagnostics.file(), {true, {}, {}, {}});
  const std::string text = withCalibration.Text();
  EXPECT_NE(text.find("    stream 0: depth\n"
                      "      DEPTH16 (0x20000) 640x480 at 30 fps\n"
                      "        no calibration; depth unit 1 mm\n"
                      "      DEPTH16 (0x20000) 320x240 at 30 fps\n"
                      "        no calibration; depth unit 1 mm\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  device 1: Model Webcam (serial WC0002)\n"
                      "    stream 0: colour\n"
                      "      BGRA (0x10002) 1280x720 at 30 fps\n"
                      "        no calibration\n"),
            std::string::npos)
      << "colour says no unit:\n"
      << text;
  EXPECT_EQ(plain.Text().find("depth unit"), std::string::npos) << plain.Text();
}

// Through the dispatching core, as the viewer reads it: the module it hands out is the back
// end's own, so its CamDeviceChanges and its list as it is now come through unchanged.
TEST_F(V4l2Test, ThroughTheDispatcherACameraPluggedInIsListed) {
  const std::vector<dispatch::BackEnd> backEnds = {{"40-v4l2.so", Loaded().createSession}};
  RuntimeRef<CamSession> session;
  ASSERT_EQ(dispatch::CreateDispatchSession(backEnds, stderr, session.put()), 0);
  RuntimeRef<CamCapture> capture = testing::FirstCaptureModule(session.get());
  ASSERT_TRUE(capture);
  ASSERT_NE(capture->CastInterface(kInterfaceDeviceChanges), nullptr);
  model::Plug(model::StepwiseCamera());
  WaitForListing(capture.get(), "Model Stepwise Camera (serial SW0008)", true);
  model::Unplug("1-4");
  WaitForListing(capture.get(), "Model Stepwise Camera (serial SW0008)", false);
}

}  // namespace
}  // namespace depthscope
