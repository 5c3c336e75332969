// What Camera and Recording do when they cannot give frames: each failure as the exception,
// status and words the caller gets, and no runtime object left behind by any of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "camera/camera.h"
#include "camera/camera_error.h"
#include "camera/recording.h"
#include "tests/camera/live_objects.h"
#include "tests/camera/scratch_path.h"
#include "tests/playback/playback_test_support.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope {
namespace {

using ::testing::HasSubstr;
using vcamtest::ScopedEnv;

namespace fs = std::filesystem;

// A scratch folder per case: a synthetic recording in `recording`, an empty folder in `empty`.
struct Scratch {
  // SetUp assigns this before either path below is used. Both folders lie under it, so removing
  // root removes them too.
  fs::path root;
  fs::path recording() const { return root / "recording"; }
  fs::path empty() const { return root / "empty"; }
};

struct FailureCase {
  const char* name;
  const char* registry;  // "vcam": the test's store naming vcam; "missing": a store not there
  // Takes the scratch folder as an argument because the table is built before a test has run, when
  // there is no folder to capture.
  std::function<void(const Scratch&)> open;  // throws
  CamStatus status;
  // Matched as a substring, so a case may give the whole message or just the part that matters to
  // it.
  std::string words;  // in the message
};

// Iterates rather than calling Read, because stepping the iterator throws on a lost device while
// Read returns null. The cast marks the unused frame as intended.
void ReadAll(FrameSequence& frames) {
  for (const Frame& frame : frames) static_cast<void>(frame);
}

const FailureCase kFailures[] = {
    {"NoRuntimeRegistered", "missing", [](const Scratch&) { Camera camera; }, kStatusFailed,
     "no camera runtime is registered"},
    {"NoDeviceOffersTheDepthSize", "vcam",
     [](const Scratch&) {
       // One column more than the 320x240 that vcam does offer. Leaving colour out means the
       // failure can only come from depth.
       Camera camera({.depth = FrameSize{321, 240}, .colour = std::nullopt});
     },
     kStatusLocateFailed,
     "depthscope: no device offers a depth stream (format 0x20000) of 321x240"},
    {"NoDeviceOffersTheColourSize", "vcam",
     [](const Scratch&) {
       Camera camera({.depth = std::nullopt, .colour = FrameSize{100, 100}});
     },
     kStatusLocateFailed, "no device offers a colour stream"},
    {"TheColourSizeFailsAfterDepthWasSetUp", "vcam",
     [](const Scratch&) {
       // Depth can be found at this size, so the throw comes when the first stream is already set
       // up. The destructor of a half-built object does not run, so TearDown's count shows whether
       // the depth stream's objects were still released.
       Camera camera({.depth = kViewerDepthSize, .colour = FrameSize{1, 1}});
     },
     kStatusLocateFailed, "colour stream"},
    {"RecordingPathMissing", "vcam",
     [](const Scratch& s) { Recording recording((s.root / "not-there").string()); }, kStatusFailed,
     "not-there"},
    {"RecordingPathEmpty", "vcam", [](const Scratch&) { Recording recording(""); }, kStatusFailed,
     "depthscope"},
    {"RecordingFolderHoldsNoRecording", "vcam",
     [](const Scratch& s) { Recording recording(s.empty().string()); }, kStatusFailed, "empty"},
    {"RecordingHasNoStreamOfTheSize", "vcam",
     [](const Scratch& s) {
       // The folder is a good recording, so it is the requested size that fails, with the same
       // status as a camera without that size.
       Recording recording(s.recording().string(),
                           {.depth = FrameSize{5, 5}, .colour = std::nullopt, .realtime = false});
     },
     kStatusLocateFailed, "5x5"},
    {"RecordingWithoutARuntime", "missing",
     [](const Scratch& s) { Recording recording(s.recording().string()); }, kStatusFailed,
     "no camera runtime is registered"},
    {"DeviceLostWhileIterating", "vcam",
     [](const Scratch&) {
       // Declared before the camera, so the fault is in place when the device opens and stays
       // until the camera is gone. The first frame arrives and the step to the second throws.
       ScopedEnv faults{{"VCAM_FAULTS", "depth:lost@1+2reads"}};
       Camera camera({.depth = kViewerDepthSize, .colour = std::nullopt});
       ReadAll(camera);
     },
     kStatusDeviceLost, "the device 'depthscope virtual camera' of the depth stream is lost"},
};

// Runs each row of kFailures against a fresh scratch folder. The registry exists for every case; a
// "missing" row gets its effect from the environment variable the test sets over it.
class CameraFailureTest : public ::testing::TestWithParam<FailureCase> {
 protected:
  void SetUp() override {
    scratch.root = cameratest::ScratchPath("camera_failure");
    // Clears what an interrupted earlier run may have left. Creating the empty folder then creates
    // root as well.
    fs::remove_all(scratch.root);
    fs::create_directories(scratch.empty());
    playbacktest::WriteSynthetic(scratch.recording(), playbacktest::Synthetic{});
  }
  void TearDown() override {
    // Counted after the exception has unwound the case's camera or recording, so anything still
    // alive was leaked by the failed open or read.
    EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0) << "objects left";
    fs::remove_all(scratch.root);
  }
  vcamtest::ScopedVcamRegistry registry;
  Scratch scratch;
};

TEST_P(CameraFailureTest, ThrowsTheStatusAndSaysWhy) {
  const FailureCase& failure = GetParam();
  // SetUp has just emptied the folder and nothing writes this file, so the path is sure not to
  // exist. It is a named string because the c_str() below points into it.
  const std::string missing = (scratch.root / "missing.reg").string();
  ScopedEnv env{
      {"VCAM_FPS", "0"},
      {"VCAM_FAULTS", nullptr},
      {"DEPTHSCOPE_REGISTRY",
       std::string(failure.registry) == "missing" ? missing.c_str() : registry.path().c_str()}};
  ::testing::internal::CaptureStderr();  // playback tells its problems there too
  // Standard error is captured for the whole process, one capture at a time, so both the path
  // without an exception and the catch end it before they report anything.
  try {
    failure.open(scratch);
    ::testing::internal::GetCapturedStderr();
    // FAIL records the failure and returns from the test; it is not itself caught below.
    FAIL() << "no exception";
  } catch (const CameraError& error) {
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(error.Status(), failure.status) << error.what();
    EXPECT_THAT(error.what(), HasSubstr(failure.words));
  }
}

void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Failures, CameraFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests that ask for nothing readable are the caller's mistake: refused before any runtime
// object is made.
struct ArgumentCase {
  const char* name;
  // Takes no scratch folder: the options are refused before the path matters, so "anything" need
  // not exist.
  std::function<void()> open;
};

const ArgumentCase kBadArguments[] = {
    {"CameraWithNeitherStream",
     [] { Camera camera({.depth = std::nullopt, .colour = std::nullopt}); }},
    {"CameraDepthOfZeroWidth",
     [] {
       // Zero is refused as well as negative sizes, which pins the lower bound at 1.
       Camera camera({.depth = FrameSize{0, 240}, .colour = std::nullopt});
     }},
    {"CameraColourOfNegativeHeight",
     [] {
       // The width is a good one, so this shows that one bad dimension is enough.
       Camera camera({.depth = std::nullopt, .colour = FrameSize{640, -1}});
     }},
    {"RecordingWithNeitherStream",
     [] { Recording recording("anything", {.depth = std::nullopt, .colour = std::nullopt}); }},
    {"RecordingOfNegativeSize",
     [] {
       Recording recording("anything", {.depth = FrameSize{-8, 6}});
     }},
};

class CameraArgumentTest : public ::testing::TestWithParam<ArgumentCase> {
 protected:
  void TearDown() override { EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0); }
  // A runtime is registered, so its absence cannot be what makes these requests fail.
  vcamtest::ScopedVcamRegistry registry;
};

TEST_P(CameraArgumentTest, IsRefusedAsAnInvalidArgument) {
  // An exception of an unrelated type fails this just as no exception would.
  EXPECT_THROW(GetParam().open(), std::invalid_argument);
}

void PrintTo(const ArgumentCase& argument, std::ostream* out) {
  *out << argument.name;
}

INSTANTIATE_TEST_SUITE_P(BadArguments, CameraArgumentTest, ::testing::ValuesIn(kBadArguments),
                         [](const auto& info) { return std::string(info.param.name); });

// What comes after the end, a close or a loss.
class CameraAfterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(folder);
    playbacktest::WriteSynthetic(folder, setup);
  }
  void TearDown() override {
    EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0) << "objects left";
    fs::remove_all(folder);
  }
  vcamtest::ScopedVcamRegistry registry;
  // Faults are cleared for the whole fixture; a test that wants one lays its own ScopedEnv over
  // this.
  ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  const fs::path folder = cameratest::ScratchPath("camera_after");
  playbacktest::Synthetic setup;
};

TEST_F(CameraAfterTest, IteratingAfterTheEndGivesNothingAndThrowsNothing) {
  Recording recording(folder.string(), {.realtime = false});
  int frames = 0;
  // Counts only frames with an index of zero or more, so a frame with an unset index shows up as a
  // short count below.
  for (const Frame& frame : recording) frames += frame.Index() >= 0 ? 1 : 0;
  ASSERT_EQ(frames, setup.frames);
  EXPECT_TRUE(recording.Ended());
  // The sequence is a single pass: once it has ended, begin() equals end() instead of starting
  // over.
  EXPECT_EQ(recording.begin(), recording.end()) << "a second pass";
  EXPECT_EQ(recording.Read(), nullptr);
  EXPECT_TRUE(recording.Ended());
}

TEST_F(CameraAfterTest, CloseReleasesEveryRuntimeObjectAndEndsTheRange) {
  Camera camera;
  ASSERT_NE(camera.Read(), nullptr);
  // Shows that the counter does see this camera's objects; without it, the zero after Close would
  // prove nothing.
  EXPECT_GT(cameratest::LiveRuntimeObjects(), 0);
  camera.Close();
  // Checked here because the camera's destructor runs only at the end of the test and would hide a
  // Close that released too little.
  EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0) << "after Close, before destruction";
  EXPECT_EQ(camera.begin(), camera.end());
  EXPECT_EQ(camera.Read(), nullptr);
  EXPECT_TRUE(camera.Ended());
  camera.Close();  // again: nothing
}

TEST_F(CameraAfterTest, ARecordingClosedMidwayReleasesThePlayback) {
  Recording recording(folder.string(), {.realtime = false});
  // One frame is read first, so the playback is running when it is closed.
  ASSERT_NE(recording.Read(), nullptr);
  recording.Close();
  EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0);
  EXPECT_EQ(recording.begin(), recording.end());
}

TEST_F(CameraAfterTest, ReadRidesOutALossThatIterationReports) {
  ScopedEnv faults{{"VCAM_FAULTS", "depth:lost@1+2reads"}};
  Camera camera({.depth = kViewerDepthSize, .colour = std::nullopt});
  // begin() reads the first frame, index 0, before the loss sets in.
  auto frame = camera.begin();
  ASSERT_NE(frame, camera.end());
  EXPECT_EQ(frame->Index(), 0);
  // The loss is thrown to whoever iterates, and it leaves the camera usable: DeviceLost() turns
  // true, but the objects are kept for the reads below.
  EXPECT_THROW(++frame, CameraError);
  EXPECT_TRUE(camera.DeviceLost());
  const Frame* next = nullptr;
  // Read returns null while the device is away, so it is simply called again. The limit of 100
  // makes a device that never returns fail the test instead of hanging it.
  for (int i = 0; i < 100 && next == nullptr; ++i) next = camera.Read();
  ASSERT_NE(next, nullptr) << "the device came back";
  EXPECT_FALSE(camera.DeviceLost());
  // The failed reads used up no index, so the frame after 0 is 1.
  EXPECT_EQ(next->Index(), 1);
  // A loss is not an end: Ended() stays false, unlike after Close.
  EXPECT_FALSE(camera.Ended());
}

}  // namespace
}  // namespace depthscope
