// The Kinect back end on libfreenect's replay library (LD_LIBRARY_PATH to its folder, set by
// CTest), playing a dump written here from the shared RGB-D sequence: frames in order, depth
// converted from the raw values written, colour exact, -3 at the end. Each case runs in a
// process of its own (the replay library plays a dump once per process). Without the shared
// data the cases skip, except under CI (CI=true), where they fail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "capture/device_controls.h"
#include "capture/stream_calibration_query.h"
#include "freenect/disparity_model.h"
#include "freenect/freenect.h"
#include "freenect/kinect_calibration.h"
#include "pipeline/util_pipeline.h"
#include "runtime/runtime_ref.h"
#include "runtime/stream_calibration.h"
#include "tests/freenect/kinect_dump_writer.h"
#include "tests/playback/playback_test_support.h"
#include "tests/support/capture_device.h"

namespace depthscope::kinecttest {
namespace {

namespace fs = std::filesystem;
using playbacktest::Frame;
using playbacktest::NextFrame;

constexpr size_t kPairs = 12;

class Replay : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path sequence = playbacktest::SharedSequence("tum_fr1_rpy");
    if (sequence.empty()) {
      if (playbacktest::RunningInCi()) FAIL() << "the shared RGB-D sequence is missing";
      GTEST_SKIP() << "the shared RGB-D sequence is not there";
    }
    dump = fs::temp_directory_path() / ("depthscope_kinect_dump_" + std::to_string(::getpid()));
    std::string error;
    ASSERT_TRUE(WriteDumpFromSequence(sequence, dump, kPairs, &frames, &error)) << error;
    ASSERT_EQ(frames.depthRaw.size(), kPairs);
    ASSERT_EQ(::setenv("FAKENECT_PATH", dump.c_str(), 1), 0);
  }
  void TearDown() override {
    if (!dump.empty()) fs::remove_all(dump);
  }

  static RuntimeRef<CamSession> NewSession() {
    CamSession* session = nullptr;
    EXPECT_EQ(CamSession_Create(&session), kStatusSuccess);
    return RuntimeRef<CamSession>(session);
  }

  // The depth the back end should deliver at (x, y) of a `step`-sampled frame.
  uint16_t ExpectedDepth(size_t frame, uint32_t x, uint32_t y, uint32_t step) const {
    return table.Millimetres(frames.depthRaw[frame][(step * y) * kWidth + step * x]);
  }

  fs::path dump;
  DumpFrames frames;
  const freenect::DisparityTable table;
};

struct Size {
  uint32_t width, height, step;
};

class ReplaySized : public Replay, public ::testing::WithParamInterface<Size> {};

TEST_P(ReplaySized, DepthFramesComeInOrderConvertedFromTheRawValuesThenMinus3) {
  const Size size = GetParam();
  RuntimeRef<CamSession> session = NewSession();
  UtilPipeline pipeline(session.get(), nullptr, false);
  pipeline.RequestImage(kImageTypeDepth, size.width, size.height);
  ASSERT_TRUE(pipeline.Initialize());
  for (size_t i = 0; i < frames.depthRaw.size(); ++i) {
    SCOPED_TRACE(i);
    const Frame frame = NextFrame(pipeline, kImageTypeDepth);
    ASSERT_EQ(frame.status, kStatusSuccess);
    ASSERT_EQ(frame.width, size.width);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < size.height; ++y)
      for (uint32_t x = 0; x < size.width; ++x)
        mismatches += frame.depth[y * size.width + x] != ExpectedDepth(i, x, y, size.step);
    EXPECT_EQ(mismatches, 0u);
  }
  EXPECT_EQ(NextFrame(pipeline, kImageTypeDepth).status, kStatusNothingFurther);
}

// Catches colour channels swapped or a conversion that is not exact.
TEST_P(ReplaySized, ColourFramesAreTheBytesWrittenThenMinus3) {
  const Size size = GetParam();
  RuntimeRef<CamSession> session = NewSession();
  UtilPipeline pipeline(session.get(), nullptr, false);
  pipeline.RequestImage(kImageTypeColor, size.width, size.height);
  ASSERT_TRUE(pipeline.Initialize());
  for (size_t i = 0; i < frames.colourRgb.size(); ++i) {
    SCOPED_TRACE(i);
    const Frame frame = NextFrame(pipeline, kImageTypeColor);
    ASSERT_EQ(frame.status, kStatusSuccess);
    ASSERT_EQ(frame.width, size.width);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < size.height; ++y) {
      for (uint32_t x = 0; x < size.width; ++x) {
        const uint8_t* rgb = &frames.colourRgb[i][3 * ((size.step * y) * kWidth + size.step * x)];
        const uint8_t* bgra = &frame.bgra[4 * (y * size.width + x)];
        mismatches += bgra[0] != rgb[2] || bgra[1] != rgb[1] || bgra[2] != rgb[0] || bgra[3] != 255;
      }
    }
    EXPECT_EQ(mismatches, 0u);
  }
  EXPECT_EQ(NextFrame(pipeline, kImageTypeColor).status, kStatusNothingFurther);
}

// Each depth frame's capture time is the stamp the replay library hands the back end (the one
// its file is named with), unwrapped past the 32-bit count's wrap and turned from 60 MHz ticks
// into microseconds of the device's clock, rising; not the time the frame arrived.
TEST_F(Replay, EachFrameCarriesTheDevicesStampUnwrapped) {
  ASSERT_GT(frames.depthTicks.back(), int64_t{1} << 32) << "the dump does not pass the wrap";
  RuntimeRef<CamSession> session = NewSession();
  UtilPipeline pipeline(session.get(), nullptr, false);
  pipeline.RequestImage(kImageTypeDepth, 640, 480);
  ASSERT_TRUE(pipeline.Initialize());
  int64_t last = -1;
  for (size_t i = 0; i < frames.depthTicks.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(pipeline.FetchFrame(true));
    CamImage* image = pipeline.GetImage(kImageTypeDepth);
    ASSERT_NE(image, nullptr);
    auto* view = static_cast<CamCaptureTime*>(image->CastInterface(kInterfaceCaptureTime));
    ASSERT_NE(view, nullptr);
    CaptureTime taken{};
    ASSERT_EQ(view->QueryCaptureTime(&taken), 0);
    EXPECT_EQ(taken.clock, kClockDevice);
    EXPECT_EQ(taken.microseconds, frames.depthTicks[i] / 60);
    EXPECT_GT(taken.microseconds, last);
    last = taken.microseconds;
    pipeline.FinishFrame();
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplaySized,
                         ::testing::Values(Size{640, 480, 1}, Size{320, 240, 2}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// The viewer's shape: depth and colour through two sessions of one process, colour read after
// each depth frame. Catches a Kinect claimed twice, and depth frames lost or reordered between
// the streams. Colour behaves as a camera's: a line played before its stream started, or
// replaced by a later one while a depth read waited, is missed, but what comes is in order
// and exact.
TEST_F(Replay, TwoSessionsShareTheKinectWithEveryDepthFrameInOrder) {
  RuntimeRef<CamSession> depthSession = NewSession();
  RuntimeRef<CamSession> colourSession = NewSession();
  UtilPipeline depth(depthSession.get(), nullptr, false);
  depth.RequestImage(kImageTypeDepth, 320, 240);
  ASSERT_TRUE(depth.Initialize());
  UtilPipeline colour(colourSession.get(), nullptr, false);
  colour.RequestImage(kImageTypeColor, 640, 480);
  ASSERT_TRUE(colour.Initialize());
  size_t nextColour = 0;
  bool colourEnded = false;
  for (size_t i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(i);
    const Frame d = NextFrame(depth, kImageTypeDepth);
    ASSERT_EQ(d.status, kStatusSuccess);
    size_t mismatches = 0;
    for (uint32_t y = 0; y < 240; ++y)
      for (uint32_t x = 0; x < 320; ++x)
        mismatches += d.depth[y * 320 + x] != ExpectedDepth(i, x, y, 2);
    EXPECT_EQ(mismatches, 0u);
    if (colourEnded) continue;
    const Frame c = NextFrame(colour, kImageTypeColor);
    if (c.status == kStatusNothingFurther) {
      colourEnded = true;
      continue;
    }
    ASSERT_EQ(c.status, kStatusSuccess);
    auto same = [&](size_t k) {
      for (size_t p = 0; p < kWidth * kHeight; ++p) {
        const uint8_t* rgb = &frames.colourRgb[k][3 * p];
        if (c.bgra[4 * p] != rgb[2] || c.bgra[4 * p + 1] != rgb[1] || c.bgra[4 * p + 2] != rgb[0])
          return false;
      }
      return true;
    };
    while (nextColour < kPairs && !same(nextColour)) ++nextColour;
    ASSERT_LT(nextColour, kPairs) << "a colour frame that is none of the later ones written";
    ++nextColour;
  }
  EXPECT_EQ(NextFrame(depth, kImageTypeDepth).status, kStatusNothingFurther);
  EXPECT_GT(nextColour, kPairs / 2);
}

// A second camera on the same Kinect in one process (a second --device or Camera naming it):
// the device is the one already open, its depth is taken, so the second camera's depth pipeline
// cannot locate a stream, and the first camera's frames go on in order. Catches a second
// context (which the replay library would serve the dump again) and a claim taken twice.
TEST_F(Replay, ASecondCameraOnTheSameKinectFindsItsDepthTakenAndTheFirstGoesOn) {
  RuntimeRef<CamSession> firstSession = NewSession();
  RuntimeRef<CamSession> secondSession = NewSession();
  UtilPipeline first(firstSession.get(), nullptr, false);
  first.RequestImage(kImageTypeDepth, 320, 240);
  ASSERT_TRUE(first.Initialize());
  UtilPipeline second(secondSession.get(), nullptr, false);
  second.RequestImage(kImageTypeDepth, 320, 240);
  EXPECT_FALSE(second.Initialize()) << "the Kinect's depth was claimed twice";
  for (size_t i = 0; i < kPairs; ++i) {
    SCOPED_TRACE(i);
    const Frame d = NextFrame(first, kImageTypeDepth);
    ASSERT_EQ(d.status, kStatusSuccess);
    EXPECT_EQ(d.depth[0], ExpectedDepth(i, 0, 0, 2));
    EXPECT_EQ(d.depth[120 * 320 + 160], ExpectedDepth(i, 160, 120, 2));
  }
  EXPECT_EQ(NextFrame(first, kImageTypeDepth).status, kStatusNothingFurther);
}

// The replay library has no registration data: the back end tells the nominal calibration, and
// says so in its source.
TEST_F(Replay, WithoutRegistrationDataTheStreamsTellTheNominalCalibration) {
  RuntimeRef<CamSession> session = NewSession();
  for (bool depth : {true, false}) {
    UtilPipeline pipeline(session.get(), nullptr, false);
    pipeline.RequestImage(depth ? kImageTypeDepth : kImageTypeColor, 320, 240);
    ASSERT_TRUE(pipeline.Initialize());
    const std::optional<StreamCalibration> told =
        QueryStreamCalibration(pipeline.GetCapture()->GetLocatedVideoStream(0, 0));
    ASSERT_TRUE(told) << (depth ? "depth" : "colour");
    const StreamCalibration want =
        SubsampledCalibration(freenect::NominalKinectCalibration(depth), 320, 240, 2);
    EXPECT_EQ(told->source, kCalibrationSourceNominal);
    EXPECT_EQ(std::memcmp(&*told, &want, sizeof want), 0) << (depth ? "depth" : "colour");
  }
}

// Catches the process ending: without FAKENECT_PATH the replay library calls exit(1) at its
// first event. The back end then has no device, and the process lives on.
// The replay library answers the motor's calls but has no freenect_set_flag: tilt and led are
// listed with libfreenect's ranges, set, read back and refused outside them; the colour flags are
// absent.
TEST_F(Replay, TiltAndLedAreSetAndReadBackAndTheMissingFlagsAreAbsent) {
  RuntimeRef<CamSession> session = NewSession();
  depthscope::testing::CaptureDevice opened =
      depthscope::testing::OpenCaptureDevice(session.get(), 0);
  ASSERT_TRUE(opened.device);
  const std::vector<DeviceControl> listed = ListDeviceControls(opened.device.get());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "tilt");
  EXPECT_EQ(listed[0].info.kind, kControlReal);
  EXPECT_EQ(listed[0].info.minimum, -27.0f);
  EXPECT_EQ(listed[0].info.maximum, 27.0f);
  EXPECT_EQ(listed[1].name, "led");
  EXPECT_EQ(listed[1].info.kind, kControlInteger);
  EXPECT_EQ(listed[1].info.minimum, 0.0f);
  EXPECT_EQ(listed[1].info.maximum, 6.0f);
  EXPECT_EQ(listed[1].info.step, 1.0f);
  const struct {
    const char* fault;
    int32_t label;
    float value;
    CamStatus status;
  } cases[] = {
      {"tilt not set", kPropertyTilt, 15.5f, kStatusSuccess},
      {"tilt down not set", kPropertyTilt, -27.0f, kStatusSuccess},
      {"tilt past the motor's range taken", kPropertyTilt, 28.0f, kStatusOutOfRange},
      {"led not set", kPropertyLed, 6.0f, kStatusSuccess},
      {"led past the options taken", kPropertyLed, 7.0f, kStatusOutOfRange},
      {"led between options taken", kPropertyLed, 2.5f, kStatusOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    float before = 0;
    ASSERT_EQ(opened.device->QueryProperty(c.label, &before), kStatusSuccess);
    EXPECT_EQ(opened.device->SetProperty(c.label, c.value), c.status);
    float after = 0;
    ASSERT_EQ(opened.device->QueryProperty(c.label, &after), kStatusSuccess);
    EXPECT_EQ(after, c.status == kStatusSuccess ? c.value : before);
  }
  float value = 0;
  EXPECT_EQ(opened.device->QueryProperty(kPropertyAutoExposure, &value), kStatusUnsupported);
  EXPECT_EQ(opened.device->SetProperty(kPropertyAutoWhiteBalance, 0.0f), kStatusUnsupported);
}

TEST(ReplayWithoutDump, TheModuleListsNoDeviceAndTheProcessLives) {
  ASSERT_EQ(::unsetenv("FAKENECT_PATH"), 0);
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
  EXPECT_EQ(capture->QueryDeviceInfo(0, &info), kStatusNothingFurther);
}

}  // namespace
}  // namespace depthscope::kinecttest
