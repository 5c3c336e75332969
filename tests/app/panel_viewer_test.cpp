// The viewer with its panel, without a window, on vcam's static scene: the panel reads what
// the viewer's update leaves and leaves the viewer's pictures alone by default; another
// colouring gives a picture of its own, mirrored as the viewer's.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/panel_viewer_app.h"
#include "imaging/depth_colour_maps.h"
#include "panel/infrared_colouring.h"
#include "tests/app/viewer_test_support.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope::apptest {
namespace {

using vcamtest::ScopedEnv;
using vcamtest::ScopedVcamRegistry;

class TestPanelViewer : public PanelViewerApp {
 public:
  TestPanelViewer(std::FILE* console, std::FILE* diagnostics,
                  const SourceStreams& streams = DefaultStreams())
      : PanelViewerApp(console, diagnostics, nullptr, "", nullptr, nullptr, "", streams) {}
  using PanelViewerApp::Act;
  using PanelViewerApp::colourImage;
  using PanelViewerApp::grayImage;
  using PanelViewerApp::infraredImage;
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
  TestPanelViewer& Start(const SourceStreams& streams = ViewerApp::DefaultStreams()) {
    viewer_.emplace(console_.file(), diagnostics_.file(), streams);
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

// --ir under the panel: infrared locked as it is, as main asks for it with --panel.
SourceStreams InfraredStreams() {
  SourceStreams streams{ViewerApp::kDefaultDepthSize, std::nullopt};
  streams.infrared = ViewerApp::kDefaultColourSize;
  streams.infraredAsBgra = false;
  return streams;
}

TEST_F(PanelViewerTest, InfraredAsItIsKeepsItsValuesAndLooksAsTheViewersGreyPicture) {
  TestPanelViewer& viewer = Start(InfraredStreams());
  ASSERT_TRUE(UpdateUntil(viewer, [&] { return viewer.State().colourCounters.shown >= 2; }));
  const ViewerApp::Pictures shown = viewer.Shown();
  ASSERT_NE(shown.infrared, nullptr) << "the values were not kept";
  EXPECT_EQ(shown.infraredBits, 8) << "vcam's infrared is 8-bit";
  // Byte for byte the picture a BGRA grey lock gives the viewer without the panel.
  const std::vector<uint8_t> picture = StaticInfraredPicture();
  ASSERT_FALSE(picture.empty());
  EXPECT_EQ(PixelsOf(viewer.colourImage), picture);
  for (size_t i = 0; i < static_cast<size_t>(kColourWidth) * kColourHeight; ++i) {
    ASSERT_EQ(shown.infrared[i], picture[4 * i]) << "value " << i << " is not the grey shown";
  }
  EXPECT_EQ(viewer.State().colourStream.format, "infrared 8-bit");
  EXPECT_FALSE(viewer.infraredImage.IsAllocated()) << "banded grey leaves the viewer's picture";
}

TEST_F(PanelViewerTest, TurboColoursTheInfraredPictureOverItsOwnRangeMirroredAsTheViewers) {
  TestPanelViewer& viewer = Start(InfraredStreams());
  ASSERT_TRUE(UpdateUntil(viewer, [&] { return viewer.State().colourCounters.shown >= 1; }));
  viewer.state.colouring.map = panel::ColourMap::kTurbo;
  viewer.mirrorHorizontal = true;
  const uint64_t seen = viewer.State().colourCounters.shown;
  ASSERT_TRUE(UpdateUntil(viewer, [&] { return viewer.State().colourCounters.shown > seen; }));
  const ViewerApp::Pictures shown = viewer.Shown();
  const size_t count = static_cast<size_t>(kColourWidth) * kColourHeight;
  const std::vector<uint16_t> values(shown.infrared, shown.infrared + count);
  uint16_t dimmest = 0;
  uint16_t brightest = 0;
  ASSERT_TRUE(imaging::reference::DepthReadingExtremes(values.data(), kColourWidth, kColourHeight,
                                                       &dimmest, &brightest));
  std::vector<uint8_t> turbo(count * 4);
  imaging::reference::depthToTurbo(turbo.data(), values.data(), kColourWidth, kColourHeight,
                                   dimmest, brightest);
  EXPECT_EQ(viewer.infraredImage.Type(), toolkit::ImageType::kColourAlpha);
  EXPECT_EQ(PixelsOf(viewer.infraredImage),
            Mirrored(turbo, kColourWidth, kColourHeight, 4, false, true));
  // The depth picture takes the same map, as before.
  EXPECT_TRUE(viewer.panelImage.IsAllocated());
}

TEST_F(PanelViewerTest, InfraredIsNotRecordedAsColourFromThePanel) {
  TestPanelViewer& viewer = Start(InfraredStreams());
  ASSERT_TRUE(UpdateUntil(viewer, [&] { return viewer.State().colourCounters.shown >= 1; }));
  panel::PanelActions record;
  record.toggleRecording = true;
  viewer.Act(record);
  EXPECT_FALSE(viewer.State().recording.active);
  EXPECT_EQ(viewer.State().recording.problem,
            "cannot record infrared: recordings hold depth and colour only");
  panel::PanelActions snapshot;
  snapshot.snapshot = true;
  viewer.Act(snapshot);
  EXPECT_EQ(viewer.State().recording.snapshotFolder, "") << "a snapshot taken of infrared";
}

}  // namespace
}  // namespace depthscope::apptest
