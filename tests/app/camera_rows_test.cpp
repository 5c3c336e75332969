// Several cameras in one viewer (CameraRowsApp) without a window, on two vcam devices of the
// static scene: each row's console lines, frames and pictures are its own device's, and a
// camera that cannot be set up leaves the others running.
#include "app/camera_rows_app.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/app/viewer_test_support.h"
#include "tests/vcam/vcam_test_env.h"
#include "toolkit/stop_request.h"

namespace depthscope::apptest {
namespace {

using vcamtest::ScopedEnv;
using vcamtest::ScopedVcamRegistry;

SourceStreams OnDevice(int32_t position) {
  SourceStreams streams = ViewerApp::DefaultStreams();
  streams.devicePosition = position;
  return streams;
}

std::string LineOf(int32_t device) {
  return std::to_string(device) + "\t" +
         std::to_string(
             StaticDepthFrame(kDepthWidth, kDepthHeight, device)[ViewerApp::kConsoleSampleIndex]);
}

class CameraRowsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    rows_.reset();
    EXPECT_EQ(vcamtest::VcamLiveObjects(), 0) << "runtime objects left behind";
  }

  CameraRowsApp& Start(const std::vector<int32_t>& positions, uint64_t frames) {
    std::vector<SourceStreams> cameras;
    for (const int32_t p : positions) cameras.push_back(OnDevice(p));
    rows_.emplace(console_.file(), diagnostics_.file(), &stop_, cameras);
    rows_->EndAfterDepthFrames(frames);
    rows_->Setup();
    return *rows_;
  }

  size_t LinesOf(const std::string& line) {
    size_t count = 0;
    for (const std::string& l : console_.Lines()) count += l == line ? 1 : 0;
    return count;
  }

  ScopedVcamRegistry registry_;
  ScopedEnv env_{{"VCAM_SCENE", "static"},
                 {"VCAM_FPS", "0"},
                 {"VCAM_DEVICES", "2"},
                 {"VCAM_FAULTS", nullptr},
                 {"VCAM_TRACE", nullptr}};
  MemoryFile console_;
  MemoryFile diagnostics_;
  toolkit::StopRequest stop_;
  std::optional<CameraRowsApp> rows_;
};

TEST_F(CameraRowsTest, EachCameraWritesExactlyItsCountPrefixedByItsDevice) {
  CameraRowsApp& rows = Start({0, 1}, 25);
  ASSERT_TRUE(rows.Camera(0).IsReady() && rows.Camera(1).IsReady()) << diagnostics_.Text();
  ASSERT_TRUE(UpdateUntil(rows, [this] { return stop_.Requested(); }))
      << "the stop never came after both counts";
  EXPECT_EQ(console_.Lines().size(), 50u) << "a camera wrote past its count, or too few";
  EXPECT_EQ(LinesOf(LineOf(0)), 25u) << "device 0's lines are not its frames' samples";
  EXPECT_EQ(LinesOf(LineOf(1)), 25u) << "device 1's lines are not its frames' samples";
  for (size_t i = 0; i < 2; ++i) {
    const ViewerApp::Pictures shown = rows.Camera(i).Shown();
    EXPECT_EQ(shown.depthShown, 25u) << "camera " << i << " lost a frame";
    EXPECT_EQ(shown.depthDelivered, shown.depthShown) << "camera " << i << " dropped a frame";
  }
  EXPECT_EQ(diagnostics_.Text(), "");
}

TEST_F(CameraRowsTest, EachRowShowsItsOwnDevicesPictures) {
  CameraRowsApp& rows = Start({1, 0}, 0);
  ASSERT_TRUE(UpdateUntil(rows, [&rows] {
    return rows.Camera(0).Shown().colourShown > 0 && rows.Camera(1).Shown().colourShown > 0;
  }));
  for (size_t i = 0; i < 2; ++i) {
    const int device = i == 0 ? 1 : 0;  // the order given, not the devices' order
    const ViewerApp::Pictures shown = rows.Camera(i).Shown();
    const std::vector<uint16_t> depth = StaticDepthFrame(kDepthWidth, kDepthHeight, device);
    EXPECT_TRUE(std::equal(depth.begin(), depth.end(), shown.depth))
        << "row " << i << " does not show device " << device << "'s depth";
    const std::vector<uint8_t> colour = StaticColourPicture(device);
    ASSERT_FALSE(colour.empty());
    EXPECT_TRUE(std::equal(colour.begin(), colour.end(), shown.colourRgba))
        << "row " << i << " does not show device " << device << "'s colour";
  }
  EXPECT_NE(StaticColourPicture(0), StaticColourPicture(1)) << "the two devices look alike";
}

TEST_F(CameraRowsTest, ACameraThatCannotBeSetUpLeavesTheOthersRunning) {
  CameraRowsApp& rows = Start({0, 7}, 10);
  EXPECT_TRUE(rows.Camera(0).IsReady());
  EXPECT_FALSE(rows.Camera(1).IsReady()) << "device 7 does not exist";
  EXPECT_NE(diagnostics_.Text(), "") << "the failed camera says nothing";
  ASSERT_TRUE(UpdateUntil(rows, [this] { return stop_.Requested(); }))
      << "the run waited for the camera that never started";
  EXPECT_EQ(LinesOf(LineOf(0)), 10u);
  EXPECT_EQ(console_.Lines().size(), 10u);
}

TEST_F(CameraRowsTest, MirrorKeysGoToEveryCameraFullScreenToTheWindow) {
  CameraRowsApp& rows = Start({0, 1}, 0);
  rows.KeyPressed('h');
  rows.KeyPressed('v');
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_TRUE(rows.Camera(i).Shown().mirrorHorizontal) << "camera " << i;
    EXPECT_TRUE(rows.Camera(i).Shown().mirrorVertical) << "camera " << i;
  }
  rows.KeyPressed('f');
  EXPECT_TRUE(rows.FullScreen());
  EXPECT_FALSE(rows.Camera(0).FullScreen() || rows.Camera(1).FullScreen())
      << "a camera took the full-screen request the window follows";
}

// Where each row lies: cases as data, each naming the fault it catches.
struct BandCase {
  const char* fault;
  bool defaultSizes;
  size_t rows;
  size_t row;
  int32_t surfaceWidth, surfaceHeight;
  ViewerApp::Band want;
};

TEST(CameraRowsBandTest, RowsFollowTheLayoutOfTheirSizes) {
  const BandCase cases[] = {
      {"the first default row is not at the top", true, 2, 0, 800, 600, {0.0f, 800, 240}},
      {"default rows overlap or gap", true, 2, 1, 800, 600, {240.0f, 800, 240}},
      {"default rows stretch with the window", true, 3, 2, 800, 1000, {480.0f, 800, 240}},
      {"chosen-size rows do not share the height", false, 2, 1, 800, 600, {300.0f, 800, 300}},
      {"chosen-size rows ignore a resize", false, 2, 1, 1000, 800, {400.0f, 1000, 400}},
  };
  ScopedVcamRegistry registry;
  ScopedEnv env{{"VCAM_DEVICES", "3"}, {"VCAM_SCENE", "static"}};
  MemoryFile console, diagnostics;
  for (const BandCase& c : cases) {
    std::vector<SourceStreams> cameras;
    for (size_t i = 0; i < c.rows; ++i) {
      cameras.push_back(OnDevice(static_cast<int32_t>(i)));
      if (!c.defaultSizes) cameras.back().depth = StreamSize{640, 480};
    }
    const CameraRowsApp rows(console.file(), diagnostics.file(), nullptr, cameras);
    const ViewerApp::Band band = rows.RowBand(c.row, c.surfaceWidth, c.surfaceHeight);
    EXPECT_EQ(band.top, c.want.top) << c.fault;
    EXPECT_EQ(band.width, c.want.width) << c.fault;
    EXPECT_EQ(band.height, c.want.height) << c.fault;
  }
  EXPECT_EQ(CameraRowsApp::RowsWindowHeight(2), 600) << "two rows made the window other than usual";
  EXPECT_EQ(CameraRowsApp::RowsWindowHeight(4), 960) << "four rows do not fit the window";
}

}  // namespace
}  // namespace depthscope::apptest
