// Camera and Recording frames against what the sources hold: vcam's static scene rendered here,
// a synthetic recording whose every sample says which frame and pixel it is, and the shared
// TUM sequence's PNGs.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "camera/camera.h"
#include "camera/depth_unit.h"
#include "camera/recording.h"
#include "tests/camera/live_objects.h"
#include "tests/camera/recorded_depth.h"
#include "tests/camera/scratch_path.h"
#include "tests/playback/playback_test_support.h"
#include "tests/vcam/vcam_test_env.h"
#include "vcam/scene.h"

namespace depthscope {
namespace {

using vcamtest::ScopedEnv;

// Compares frames with a second, independent source of the same data: a scene rendered in the
// test, the formula behind a synthetic recording, or samples read straight from PNG files. The
// live-camera tests set their environment before opening a Camera, because the scene has to be
// fixed for the comparison to hold. SyntheticRecordingTest builds on this fixture, adding a
// recording folder and keeping the registry and the object count.
class CameraFramesTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(cameratest::LiveRuntimeObjects(), 0) << "objects left"; }
  vcamtest::ScopedVcamRegistry registry;
};

// Pixels where a swapped x and y, a lost stride or an off-by-one row would read another sample.
struct Pixel {
  int32_t x;
  int32_t y;
};
// The four corners and the centre of 320x240, then two points inside. (37, 201) with x and y
// swapped is (201, 37), which is still in the picture, so only a wrong value can betray the swap.
constexpr Pixel kProbes[] = {{0, 0},     {319, 0},   {0, 239}, {319, 239},
                             {160, 120}, {120, 120}, {37, 201}};

TEST_F(CameraFramesTest, DepthIsTheStaticScenesSampleForSampleThroughThePaddedStride) {
  ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  std::vector<uint16_t> scene(320 * 240);
  // Rendered once for all the frames, since the scene is static. The rows here are packed at 320 *
  // 2 = 640 bytes, unlike the camera's.
  vcam::RenderSceneDepth(0, true, 320, 240, scene.data(), 320 * 2);
  Camera camera;
  int frames = 0;
  for (const Frame& frame : camera) {
    const DepthView& depth = frame.Depth();
    ASSERT_EQ(depth.Width(), 320);
    ASSERT_EQ(depth.Height(), 240);
    // 704 - 640 leaves 64 bytes, or 32 samples, of padding. Code that took the rows as packed
    // would start row 1 32 samples too early.
    EXPECT_EQ(depth.StrideBytes(), 704u) << "vcam pads its 320-sample rows to 704 bytes";
    for (const Pixel& p : kProbes) {
      // The packed index: (37, 201) is 201 * 320 + 37 = 64357.
      EXPECT_EQ(depth.At(p.x, p.y), scene[static_cast<size_t>(p.y) * 320 + p.x])
          << "at " << p.x << "," << p.y;
    }
    // Compares the whole picture, padding left out. ASSERT stops at the first bad row, since a
    // stride error would make nearly every later row fail too.
    for (int32_t y = 0; y < 240; ++y) {
      ASSERT_TRUE(std::equal(depth.Row(y).begin(), depth.Row(y).end(), scene.begin() + y * 320))
          << "row " << y;
    }
    EXPECT_EQ(frame.MetresPerSample(), kMetresPerMillimetre);
    EXPECT_DOUBLE_EQ(frame.MetresAt(160, 120), scene[120 * 320 + 160] / 1000.0);
    EXPECT_EQ(frame.Index(), frames);
    // A live camera's range has no end of its own, so the loop has to break.
    if (++frames == 3) break;
  }
  EXPECT_EQ(frames, 3);
}

TEST_F(CameraFramesTest, ColourComesAsOpaqueBgraAtTheAskedSize) {
  ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  Camera camera;
  const Frame* frame = camera.Read();
  ASSERT_NE(frame, nullptr);
  const ColourView& colour = frame->Colour();
  EXPECT_EQ(colour.Width(), 640);
  EXPECT_EQ(colour.Height(), 480);
  EXPECT_EQ(colour.Layout(), PixelLayout::kBgra);
  // The stride may be larger than a row's pixels, so only its lower bound is checked, while Row
  // must give exactly 640 * 4 = 2560 bytes.
  EXPECT_GE(colour.StrideBytes(), 640u * 4);
  EXPECT_EQ(colour.Row(479).size(), 640u * 4);
  // Byte 3 is alpha in BGRA. The last pixel shows that the whole picture was filled in, not just
  // its start.
  EXPECT_EQ(colour.Pixel(639, 479)[3], 255) << "alpha of the last pixel";
  EXPECT_EQ(colour.Pixel(0, 0)[3], 255);
}

// vcam stamps its frames on the wall clock as they are due: times of this run, rising.
TEST_F(CameraFramesTest, TimesAreTakenAsEachFrameComesAndRise) {
  ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  // A second of slack, because a frame is stamped when it was due, which may be slightly before
  // this line ran.
  const FrameTime before = std::chrono::system_clock::now() - std::chrono::seconds(1);
  Camera camera;
  // The clock's epoch, so the first frame passes the comparison with last.
  FrameTime last{};
  int frames = 0;
  for (const Frame& frame : camera) {
    EXPECT_GE(frame.DepthTime(), before);
    EXPECT_GE(frame.ColourTime(), before);
    EXPECT_LE(frame.DepthTime(), std::chrono::system_clock::now());
    EXPECT_LE(frame.ColourTime(), std::chrono::system_clock::now());
    // Equal times are accepted; only a step backwards fails.
    EXPECT_GE(frame.Time(), last);
    // With both streams present, the frame takes its time from depth.
    EXPECT_EQ(frame.Time(), frame.DepthTime());
    last = frame.Time();
    if (++frames == 3) break;
  }
}

// A stream left out has an empty view, and the frame's time is the other stream's.
TEST_F(CameraFramesTest, AStreamLeftOutIsEmptyAndTheOtherGivesTheTime) {
  ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  {
    // In a block of its own, so this camera is closed before the colour-only one opens.
    Camera depthOnly(CameraOptions{.depth = kViewerDepthSize, .colour = std::nullopt});
    const Frame* frame = depthOnly.Read();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->Colour().Empty());
    EXPECT_FALSE(frame->Depth().Empty());
    EXPECT_EQ(frame->Time(), frame->DepthTime());
  }
  Camera colourOnly(CameraOptions{.depth = std::nullopt, .colour = kViewerColourSize});
  const Frame* frame = colourOnly.Read();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->Depth().Empty());
  EXPECT_EQ(frame->Colour().Width(), 640);
  EXPECT_EQ(frame->Time(), frame->ColourTime());
}

class SyntheticRecordingTest : public CameraFramesTest {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(folder);
    // The size is set before writing because WriteSynthetic takes it from setup. 16x12 is small
    // enough to check every sample and halves evenly to 8x6.
    setup.width = 16;
    setup.height = 12;
    playbacktest::WriteSynthetic(folder, setup);
  }
  void TearDown() override {
    // Overriding replaces the base TearDown, so the object count has to be called for here.
    CameraFramesTest::TearDown();
    std::filesystem::remove_all(folder);
  }
  const std::filesystem::path folder = cameratest::ScratchPath("camera_synthetic");
  playbacktest::Synthetic setup;
};

TEST_F(SyntheticRecordingTest, EveryFrameAtItsRecordedSizeInOrderThenTheRangeEnds) {
  Recording recording(folder.string(), RecordingOptions{.realtime = false});
  int frames = 0;
  for (const Frame& frame : recording) {
    const DepthView& depth = frame.Depth();
    ASSERT_EQ(depth.Width(), 16);
    ASSERT_EQ(depth.Height(), 12);
    for (uint32_t y = 0; y < 12; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        ASSERT_EQ(depth.At(static_cast<int32_t>(x), static_cast<int32_t>(y)),
                  playbacktest::DepthSample(frames, x, y))
            << "frame " << frames << " at " << x << "," << y;
      }
    }
    const ColourView& colour = frame.Colour();
    ASSERT_EQ(colour.Width(), 16);
    uint8_t rgb[3];
    // The helper gives red, green, blue while the view holds blue first, so indexes 0 and 2 cross
    // over below.
    playbacktest::ColourRgb(frames, 5, 7, rgb);
    const std::span<const uint8_t> pixel = colour.Pixel(5, 7);
    EXPECT_EQ(pixel[0], rgb[2]) << "blue first";
    EXPECT_EQ(pixel[1], rgb[1]);
    EXPECT_EQ(pixel[2], rgb[0]);
    EXPECT_EQ(frame.Index(), frames);
    ++frames;
  }
  // The loop has no break, so this shows that the range ended by itself and neither early nor
  // empty.
  EXPECT_EQ(frames, setup.frames);
  EXPECT_TRUE(recording.Ended());
}

TEST_F(SyntheticRecordingTest, AHalfSizeRequestReadsEveryOtherSample) {
  Recording recording(
      folder.string(),
      RecordingOptions{.depth = FrameSize{8, 6}, .colour = std::nullopt, .realtime = false});
  const Frame* frame = recording.Read();
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frame->Depth().Width(), 8);
  // One sample inside and the last one of the 8x6 picture, (7, 5), where a wrong step or row
  // length would add up most.
  EXPECT_EQ(frame->Depth().At(3, 2), playbacktest::HalfSizeSample(0, 3, 2));
  EXPECT_EQ(frame->Depth().At(7, 5), playbacktest::HalfSizeSample(0, 7, 5));
}

TEST_F(SyntheticRecordingTest, ARecordingsOwnDepthUnitIsTheFramesUnit) {
  setup.metadata = true;  // depthscope.txt: 1000 units a metre
  // SetUp has already written the folder without this setting, so it is removed and written again.
  std::filesystem::remove_all(folder);
  playbacktest::WriteSynthetic(folder, setup);
  Recording recording(folder.string(), RecordingOptions{.realtime = false});
  EXPECT_DOUBLE_EQ(recording.MetresPerSample(), 0.001);
}

TEST_F(CameraFramesTest, TheSharedSequenceGivesItsPngsSamplesAndItsUnit) {
  const std::filesystem::path sequence = playbacktest::SharedSequence("tum_fr1_desk");
  if (sequence.empty()) {
    // In CI a missing sequence is a failure, so the comparison cannot drop out unnoticed;
    // elsewhere the test is skipped.
    if (playbacktest::RunningInCi()) FAIL() << "the shared RGB-D sequence is missing";
    GTEST_SKIP() << "the shared RGB-D sequence is absent";
  }
  const std::vector<cameratest::RecordedDepth> recorded =
      cameratest::ReadRecordedDepth(sequence.string());
  // With no recorded pictures the loop would have nothing to compare against.
  ASSERT_FALSE(recorded.empty());
  Recording recording(sequence.string(), RecordingOptions{.realtime = false});
  EXPECT_DOUBLE_EQ(recording.MetresPerSample(), 1.0 / 5000) << "TUM: 5000 units a metre";
  size_t frames = 0;
  for (const Frame& frame : recording) {
    // Guards the index below against a recording that gives too many frames; the count after the
    // loop catches too few.
    ASSERT_LT(frames, recorded.size());
    const cameratest::RecordedDepth& png = recorded[frames];
    ASSERT_EQ(frame.Depth().Width(), static_cast<int32_t>(png.width));
    ASSERT_EQ(frame.Depth().Height(), static_cast<int32_t>(png.height));
    // The centre, the first and last pixels of 640x480, and an off-centre point that shows up
    // swapped axes.
    for (const auto& [x, y] : {std::pair{320u, 240u}, {0u, 0u}, {639u, 479u}, {100u, 400u}}) {
      EXPECT_EQ(frame.Depth().At(static_cast<int32_t>(x), static_cast<int32_t>(y)), png.At(x, y))
          << "frame " << frames << " at " << x << "," << y;
    }
    // A raw sample of 5000 is one metre, so 2500 would be 0.5.
    EXPECT_DOUBLE_EQ(frame.MetresAt(320, 240), png.At(320, 240) / 5000.0);
    // The list's own stamp, not the time it was played: to the microsecond.
    EXPECT_EQ(
        std::chrono::duration_cast<std::chrono::microseconds>(frame.DepthTime().time_since_epoch())
            .count(),
        std::llround(png.stamp * 1e6))
        << "frame " << frames;
    EXPECT_EQ(frame.Colour().Width(), 640);
    ++frames;
  }
  EXPECT_EQ(frames, recorded.size());
}

}  // namespace
}  // namespace depthscope
