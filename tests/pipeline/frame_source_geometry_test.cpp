// The frame source's calibration turns vcam's static scene back into its room: the points of
// one depth frame put the back wall, the floor, the side walls and the ball where the scene
// defines them, within 1 cm, at full and at half size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "capture/points/calibration_lens.h"
#include "capture/stream_calibration_query.h"
#include "imaging/depth_points.h"
#include "pipeline/frame_source.h"
#include "tests/vcam/vcam_test_env.h"
#include "vcam/scene.h"

namespace depthscope {
namespace {

using Stream = DepthColourSource::Stream;

constexpr double kTolerance = 0.01;  // metres

struct Point {
  float x, y, z;
};

// One depth frame of the static scene at `width` x `height` as points, through the frame
// source's calibration.
std::vector<Point> ScenePoints(int32_t width, int32_t height) {
  DepthColourSource source(nullptr, {StreamSize{width, height}, std::nullopt}, stderr);
  EXPECT_FALSE(source.Setup());
  const std::optional<StreamCalibration> calibration = source.Calibration(Stream::kDepth);
  EXPECT_TRUE(calibration) << "vcam tells no calibration";
  if (!calibration) return {};
  EXPECT_EQ(calibration->width, static_cast<uint32_t>(width));
  const imaging::RayTable rays(LensOf(*calibration));
  std::vector<Point> points(static_cast<size_t>(width) * height);
  size_t count = 0;
  EXPECT_EQ(source.ReadFrame(Stream::kDepth, true,
                             [&](const LockedImage& image) {
                               count = imaging::DepthToPoints(
                                   rays, image.pixels, static_cast<size_t>(image.pitch),
                                   calibration->metresPerUnit, &points[0].x);
                             }),
            DepthColourSource::Read::kFrame);
  points.resize(count);
  return points;
}

class SceneGeometryTest : public ::testing::TestWithParam<int32_t> {
 protected:
  vcamtest::ScopedVcamRegistry registry;
  vcamtest::ScopedEnv env{{"VCAM_FPS", "0"}, {"VCAM_SCENE", "static"}, {"VCAM_FAULTS", nullptr}};
  const vcam::SceneLayout room = vcam::LayoutAt(0, true);
};

TEST_P(SceneGeometryTest, PointsLieOnTheScenesSurfaces) {
  const int32_t width = GetParam();
  const std::vector<Point> points = ScenePoints(width, width * 3 / 4);
  ASSERT_GT(points.size(), 1000u);

  // The back wall: its points span the room from side wall to side wall and down to the floor
  // (x wrong: fx or cx; y wrong: fy or cy).
  float left = 1e9f, right = -1e9f, bottom = -1e9f;
  size_t wall = 0;
  for (const Point& p : points) {
    if (std::abs(p.z - room.backWallZ) > 0.0005) continue;
    ++wall;
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::max(bottom, p.y);
  }
  ASSERT_GT(wall, 100u) << "no back wall";
  EXPECT_NEAR(left, -room.sideWallX, kTolerance) << "the wall's left edge";
  EXPECT_NEAR(right, room.sideWallX, kTolerance) << "the wall's right edge";
  EXPECT_NEAR(bottom, room.floorY, kTolerance) << "the wall's foot";

  // The floor: nothing else is that low but the foot of the boxes' fronts.
  const auto onBoxFront = [&](const Point& p) {
    return std::abs(p.z - room.boxFrontZ[0]) < 0.0005 || std::abs(p.z - room.boxFrontZ[1]) < 0.0005;
  };
  size_t floor = 0;
  for (const Point& p : points) {
    if (p.y < room.floorY - 0.1 || onBoxFront(p) || std::abs(p.z - room.backWallZ) < 0.0005)
      continue;
    if (std::abs(std::abs(p.x) - room.sideWallX) < 0.05) continue;  // where a side wall meets it
    ++floor;
    ASSERT_NEAR(p.y, room.floorY, kTolerance) << "a floor point at " << p.x << ", " << p.z;
  }
  EXPECT_GT(floor, 100u) << "no floor";

  // The side walls.
  size_t side = 0;
  for (const Point& p : points) {
    if (std::abs(p.x) < room.sideWallX - 0.05) continue;
    // Not the corners they make with the back wall and the floor.
    if (std::abs(p.z - room.backWallZ) < 0.0005 || p.y > room.floorY - 0.02) continue;
    ++side;
    ASSERT_NEAR(std::abs(p.x), room.sideWallX, kTolerance) << "a side wall point at z " << p.z;
  }
  EXPECT_GT(side, 100u) << "no side walls";

  // The ball: the points near its surface lie on it, and they are as many as it covers.
  size_t ball = 0;
  for (const Point& p : points) {
    const double d = std::hypot(p.x - room.ballX, p.y - room.ballY, p.z - room.ballZ);
    if (d > room.ballRadius + 0.05) continue;
    ++ball;
    ASSERT_NEAR(d, room.ballRadius, kTolerance)
        << "a ball point " << p.x << ", " << p.y << ", " << p.z;
  }
  // The ball's disc covers pi (r f / z)^2 pixels; some hundreds even at half size.
  const double discPixels =
      M_PI * std::pow(room.ballRadius * (width / 2.0) / std::tan(M_PI / 6) / room.ballZ, 2);
  EXPECT_GT(ball, 0.8 * discPixels) << "the ball is elsewhere";
}

TEST_F(SceneGeometryTest, AGivenCalibrationWinsScaledToTheProfileKeepingTheRuntimesUnit) {
  DepthColourSource source(nullptr, {StreamSize{320, 240}, StreamSize{640, 480}}, stderr);
  ASSERT_FALSE(source.Setup());
  StreamCalibration given{};
  given.width = 640;
  given.height = 480;
  given.fx = 600;
  given.fy = 610;
  given.cx = 330;
  given.cy = 250;
  given.distortionModel = kDistortionBrownConrady;
  given.distortion[0] = -0.1f;
  given.source = kCalibrationSourceFile;
  source.UseCalibration(Stream::kDepth, given);
  const std::optional<StreamCalibration> depth = source.Calibration(Stream::kDepth);
  ASSERT_TRUE(depth);
  EXPECT_EQ(depth->width, 320u) << "not scaled to the 320x240 profile";
  EXPECT_FLOAT_EQ(depth->fx, 300.0f);
  EXPECT_FLOAT_EQ(depth->fy, 305.0f);
  EXPECT_FLOAT_EQ(depth->cx, 165.0f) << "pixel x of the half is pixel 2x of the full";
  EXPECT_FLOAT_EQ(depth->cy, 125.0f);
  EXPECT_FLOAT_EQ(depth->distortion[0], -0.1f) << "the file's distortion lost";
  EXPECT_FLOAT_EQ(depth->metresPerUnit, 0.001f) << "the runtime's depth unit lost";
  EXPECT_EQ(depth->flags, static_cast<uint32_t>(kCalibrationRegistered))
      << "the runtime's registration lost";
  EXPECT_EQ(depth->source, kCalibrationSourceFile);
  const std::optional<StreamCalibration> colour = source.Calibration(Stream::kColour);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->source, kCalibrationSourceExact) << "the other stream's calibration replaced";
}

// Each point of the static scene's depth gets the colour the colour stream shows where it lies:
// the ball's points are the ball's green, the back wall's the wall's grey.
TEST_F(SceneGeometryTest, PointsTakeTheColourStreamsColour) {
  DepthColourSource source(nullptr, {StreamSize{640, 480}, StreamSize{640, 480}}, stderr);
  ASSERT_FALSE(source.Setup());
  const std::optional<StreamCalibration> depth = source.Calibration(Stream::kDepth);
  const std::optional<StreamCalibration> colour = source.Calibration(Stream::kColour);
  ASSERT_TRUE(depth && colour);
  const imaging::RayTable rays(LensOf(*depth));
  std::vector<float> points(3 * 640 * 480);
  size_t count = 0;
  ASSERT_EQ(source.ReadFrame(Stream::kDepth, true,
                             [&](const LockedImage& image) {
                               count = imaging::DepthToPoints(rays, image.pixels,
                                                              static_cast<size_t>(image.pitch),
                                                              depth->metresPerUnit, points.data());
                             }),
            DepthColourSource::Read::kFrame);
  imaging::RigidTransform toColour;
  std::copy(std::begin(depth->rotation), std::end(depth->rotation), toColour.rotation.begin());
  std::copy(std::begin(depth->translation), std::end(depth->translation),
            toColour.translation.begin());
  std::vector<uint32_t> colours(count);
  ASSERT_EQ(source.ReadFrame(Stream::kColour, true,
                             [&](const LockedImage& image) {
                               imaging::ColourOfPoints(
                                   points.data(), count, toColour, LensOf(*colour), image.pixels,
                                   static_cast<size_t>(image.pitch), colours.data());
                             }),
            DepthColourSource::Read::kFrame);
  size_t ball = 0, wall = 0;
  for (size_t i = 0; i < count; ++i) {
    const float* p = &points[3 * i];
    const uint32_t c = colours[i];
    const int b = c & 0xFF, g = (c >> 8) & 0xFF, r = (c >> 16) & 0xFF;
    ASSERT_NE(c >> 24, 0u) << "a point the colour camera does not see";
    if (std::hypot(p[0] - room.ballX, p[1] - room.ballY, p[2] - room.ballZ) <
        room.ballRadius + 0.005) {
      ++ball;
      ASSERT_TRUE(g > r && g > b) << "a ball point coloured " << r << "," << g << "," << b;
    } else if (std::abs(p[2] - room.backWallZ) < 0.0005 && p[0] > -0.4 && p[0] < 1.7 &&
               p[1] < -0.35) {
      // The wall right of the window and above the boxes: 4:2:2 colour blurs the edges.
      ++wall;
      ASSERT_TRUE(r > g && g > b) << "a back wall point coloured " << r << "," << g << "," << b;
    }
  }
  EXPECT_GT(ball, 1000u) << "no ball points";
  EXPECT_GT(wall, 1000u) << "no back wall points";
}

// A runtime whose streams offer no calibration view: none, and nothing else changes.
TEST(StreamCalibrationQuery, AStreamWithoutTheViewHasNone) {
  class Bare final : public CamCapture::VideoStream {
   public:
    void* CastInterface(uint32_t id) override {
      return id == kInterfaceVideoStream ? this : nullptr;
    }
    void Release() override {}
    CamStatus QueryProfile(uint32_t, VideoProfile*) override { return kStatusNothingFurther; }
    CamStatus SetProfile(const VideoProfile*) override { return kStatusUnsupported; }
    CamStatus ReadStreamAsync(CamImage**, CamScheduler::SyncPoint**) override {
      return kStatusUnsupported;
    }
  } bare;
  EXPECT_FALSE(QueryStreamCalibration(&bare));
  EXPECT_FALSE(QueryStreamCalibration(nullptr));
}

INSTANTIATE_TEST_SUITE_P(FullAndHalf, SceneGeometryTest, ::testing::Values(640, 320),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                           return "Width" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace depthscope
