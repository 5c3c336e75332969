// The viewer with its panel, without a window, on vcam's static scene: the panel reads what
// the viewer's update leaves and leaves the viewer's pictures alone by default; another
// colouring gives a picture of its own, mirrored as the viewer's.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/panel_viewer_app.h"
#include "imaging/depth_colour_maps.h"
#include "tests/app/viewer_test_support.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope::apptest {
namespace {

using vcamtest::ScopedEnv;
using vcamtest::ScopedVcamRegistry;

class TestPanelViewer : public PanelViewerApp {
 public:
  TestPanelViewer(std::FILE* console, std::FILE* diagnostics)
      : PanelViewerApp(console, diagnostics, nullptr, "", nullptr, nullptr, "") {}
  using PanelViewerApp::grayImage;
  using PanelViewerApp::mirrorHorizontal;
  using PanelViewerApp::panelImage;
  using PanelViewerApp::state;
};

std::vector<uint8_t> PixelsOf(const toolkit::TexturedImage& image) {
  return {image.Pixels().begin(), image.Pixels().end()};
}

// The static frame through the turbo map over its readings, mirrored left to right or not.
std::vector<uint8_t> StaticTurbo(bool mirrorHorizontal) {
  const std::vector<uint16_t> depth = StaticDepthFrame();
  uint16_t nearest = 0;
  uint16_t farthest = 0;
  EXPECT_TRUE(imaging::reference::DepthReadingExtremes(depth.data(), kDepthWidth, kDepthHeight,
                                                       &nearest, &farthest));
  std::vector<uint8_t> turbo(static_cast<size_t>(kDepthWidth) * kDepthHeight * 4);
  imaging::reference::depthToTurbo(turbo.data(), depth.data(), kDepthWidth, kDepthHeight, nearest,
                                   farthest);
  if (!mirrorHorizontal) return turbo;
  std::vector<uint8_t> mirrored(turbo.size());
  for (int y = 0; y < kDepthHeight; ++y) {
    for (int x = 0; x < kDepthWidth; ++x) {
      for (int c = 0; c < 4; ++c) {
        mirrored[(y * kDepthWidth + x) * 4 + c] =
            turbo[(y * kDepthWidth + (kDepthWidth - 1 - x)) * 4 + c];
      }
    }
  }
  return mirrored;
}

class PanelViewerTest : public ::testing::Test {
 protected:
  TestPanelViewer& Start() {
    viewer_.emplace(console_.file(), diagnostics_.file());
    viewer_->Setup();
    EXPECT_TRUE(viewer_->IsReady()) << diagnostics_.Text();
    return *viewer_;
  }
  // Updates until `frames` more depth frames were shown.
  bool ShowDepthFrames(TestPanelViewer& viewer, uint64_t frames) {
    const uint64_t target = viewer.State().depthCounters.shown + frames;
    return UpdateUntil(viewer, [&] { return viewer.State().depthCounters.shown >= target; });
  }

  ScopedVcamRegistry registry_;
  ScopedEnv env_{{"VCAM_SCENE", "static"},
                 {"VCAM_FPS", "0"},
                 {"VCAM_FAULTS", nullptr},
                 {"VCAM_DEVICES", nullptr},
                 {"VCAM_TRACE", nullptr}};
  MemoryFile console_;
  MemoryFile diagnostics_;
  std::optional<TestPanelViewer> viewer_;
};

TEST_F(PanelViewerTest, DefaultLeavesTheViewersPicturesAndCountsItsFrames) {
  TestPanelViewer& viewer = Start();
  ASSERT_TRUE(ShowDepthFrames(viewer, 3));
  EXPECT_EQ(PixelsOf(viewer.grayImage), StaticGrayPicture());
  EXPECT_FALSE(viewer.panelImage.IsAllocated()) << "a picture of the panel's own by default";
  const panel::PanelState& state = viewer.State();
  // Every console line is a depth frame shown.
  EXPECT_EQ(state.depthCounters.shown, console_.Lines().size());
  EXPECT_EQ(state.depthCounters.dropped, 0u);
  EXPECT_EQ(state.depthStream.device, "depthscope virtual camera");
  EXPECT_EQ(state.depthStream.width, kDepthWidth);
  EXPECT_EQ(state.colourStream.width, kColourWidth);
  EXPECT_EQ(state.samplesPerMetre, 1000.0) << "a live camera's depth is in millimetres";
  EXPECT_EQ(state.legend.pixels.size(), static_cast<size_t>(panel::Legend::kSteps) * 4);
  EXPECT_FALSE(state.playback.available);
}

// The lines the panel shows for the calibration in use, worded as the device listing words it.
TEST_F(PanelViewerTest, CalibrationLinesAreTheDescribedCalibrationOfEachStream) {
  TestPanelViewer& viewer = Start();
  EXPECT_EQ(viewer.State().depthCalibration,
            "calibration: fx 277.128 fy 277.128 cx 159.5 cy 119.5, no distortion, 0.001 m a unit, "
            "registered to colour (the renderer's own pinhole)");
  EXPECT_EQ(viewer.State().colourCalibration,
            "calibration: fx 554.256 fy 554.256 cx 319.5 cy 239.5, no distortion, registered to "
            "colour (the renderer's own pinhole)");
}

TEST_F(PanelViewerTest, FramesWithoutPixelsAreCountedDroppedNotShown) {
  const ScopedEnv faults{{"VCAM_FAULTS", "depth:nullplane@0,nullplane@1,nullplane@2"}};
  TestPanelViewer& viewer = Start();
  ASSERT_TRUE(ShowDepthFrames(viewer, 2));
  const panel::PanelState& state = viewer.State();
  EXPECT_EQ(state.depthCounters.dropped, 3u);
  EXPECT_EQ(state.depthCounters.shown, console_.Lines().size());
  EXPECT_EQ(state.colourCounters.dropped, 0u);
}

TEST_F(PanelViewerTest, TurboGivesItsOwnPictureMirroredAsTheViewers) {
  TestPanelViewer& viewer = Start();
  ASSERT_TRUE(ShowDepthFrames(viewer, 1));
  viewer.state.colouring.map = panel::ColourMap::kTurbo;
  ASSERT_TRUE(ShowDepthFrames(viewer, 1));
  EXPECT_EQ(viewer.panelImage.Type(), toolkit::ImageType::kColourAlpha);
  EXPECT_EQ(PixelsOf(viewer.panelImage), StaticTurbo(false));
  // The viewer's own picture stays as it is, under the panel's.
  EXPECT_EQ(PixelsOf(viewer.grayImage), StaticGrayPicture());

  viewer.mirrorHorizontal = true;
  ASSERT_TRUE(ShowDepthFrames(viewer, 1));
  EXPECT_EQ(PixelsOf(viewer.panelImage), StaticTurbo(true));
}

}  // namespace
}  // namespace depthscope::apptest
