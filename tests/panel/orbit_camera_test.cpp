#include "panel/orbit_camera.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace depthscope::panel {
namespace {

// A point through a column-major matrix, w kept.
std::array<float, 4> Apply(const Matrix4& m, const std::array<float, 4>& p) {
  std::array<float, 4> out{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) out[row] += m[col * 4 + row] * p[col];
  }
  return out;
}

// The point in the orbit camera's view (depth-camera axes: x right, y down, z forward).
std::array<float, 3> InView(const OrbitCamera& camera, float x, float y, float z) {
  const std::array<float, 4> eye = Apply(camera.ModelView(), {x, y, z, 1.0f});
  return {eye[0], -eye[1], -eye[2]};
}

constexpr Matrix4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct OrbitCase {
  std::string fault;
  float dx, dy;
  float yaw, pitch;
};

class OrbitByPixels : public testing::TestWithParam<OrbitCase> {};

TEST_P(OrbitByPixels, TurnsByTheExpectedAngle) {
  const OrbitCase& c = GetParam();
  OrbitCamera camera;
  camera.Orbit(c.dx, c.dy);
  EXPECT_FLOAT_EQ(camera.Yaw(), c.yaw);
  EXPECT_FLOAT_EQ(camera.Pitch(), c.pitch);
  // Orbiting never moves the pivot in the view: it stays straight ahead at its distance.
  const std::array<float, 3> pivot = InView(camera, 0.0f, 0.0f, OrbitCamera::kPivotMetres);
  EXPECT_NEAR(pivot[0], 0.0f, 1e-6f);
  EXPECT_NEAR(pivot[1], 0.0f, 1e-6f);
  EXPECT_NEAR(pivot[2], OrbitCamera::kPivotMetres, 1e-6f);
}

constexpr float k = OrbitCamera::kRadiansPerPixel;
INSTANTIATE_TEST_SUITE_P(
    Drags, OrbitByPixels,
    testing::Values(OrbitCase{"RightDragTurnsYawOnly", 100, 0, 100 * k, 0},
                    OrbitCase{"LeftDragTurnsTheOtherWay", -40, 0, -40 * k, 0},
                    OrbitCase{"DownDragTiltsPitchOnly", 0, 50, 0, 50 * k},
                    OrbitCase{"DiagonalDragTurnsBoth", 30, -20, 30 * k, -20 * k},
                    OrbitCase{"PitchStopsShortOfStraightDown", 0, 1000, 0, OrbitCamera::kMaxPitch},
                    OrbitCase{"PitchStopsShortOfStraightUp", 0, -1000, 0, -OrbitCamera::kMaxPitch},
                    OrbitCase{"YawIsUnlimited", 1000, 0, 1000 * k, 0}),
    [](const testing::TestParamInfo<OrbitCase>& info) { return info.param.fault; });

TEST(OrbitTurn, ARightDragMovesThePointsLeftOfThePivotTowardsTheViewer) {
  OrbitCamera camera;
  camera.Orbit(100, 0);
  const std::array<float, 3> left = InView(camera, -1.0f, 0.0f, OrbitCamera::kPivotMetres);
  EXPECT_NEAR(left[2], OrbitCamera::kPivotMetres - std::sin(100 * k), 1e-5f);
  EXPECT_NEAR(left[0], -std::cos(100 * k), 1e-5f);
}

struct ZoomCase {
  std::string fault;
  float steps;
  float distance;
};

class ZoomSteps : public testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomSteps, DistanceFollowsTheStepsWithinItsLimits) {
  OrbitCamera camera;
  camera.Zoom(GetParam().steps);
  EXPECT_FLOAT_EQ(camera.Distance(), GetParam().distance);
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, ZoomSteps,
    testing::Values(
        ZoomCase{"OneStepInComesCloser", 1, OrbitCamera::kPivotMetres* OrbitCamera::kZoomPerStep},
        ZoomCase{"OneStepOutGoesAway", -1, OrbitCamera::kPivotMetres / OrbitCamera::kZoomPerStep},
        ZoomCase{"NoStepNoChange", 0, OrbitCamera::kPivotMetres},
        ZoomCase{"FarInStopsAtTheNearLimit", 200, OrbitCamera::kMinDistance},
        ZoomCase{"FarOutStopsAtTheFarLimit", -200, OrbitCamera::kMaxDistance}),
    [](const testing::TestParamInfo<ZoomCase>& info) { return info.param.fault; });

TEST(OrbitPan, ADragMovesTheSceneAtThePivotWithThePointer) {
  OrbitCamera camera;
  constexpr float kFocal = 277.0f;
  camera.Pan(50, -20, kFocal);
  // The pivot's old place now appears 50 pixels right and 20 up of the centre.
  const std::array<float, 3> p = InView(camera, 0.0f, 0.0f, OrbitCamera::kPivotMetres);
  EXPECT_NEAR(p[0] / p[2] * kFocal, 50.0f, 1e-3f);
  EXPECT_NEAR(p[1] / p[2] * kFocal, -20.0f, 1e-3f);
}

TEST(OrbitReset, ReturnsExactlyToTheCamerasOwnPose) {
  OrbitCamera camera;
  EXPECT_EQ(camera.ModelView()[0], 1.0f);
  camera.Orbit(123, -45);
  camera.Pan(17, 9, 300.0f);
  camera.Zoom(3.5f);
  ASSERT_NE(camera.ModelView(), OrbitCamera().ModelView());
  camera.Reset();
  // Depth-camera axes to OpenGL's eye axes, nothing else: y and z flipped.
  Matrix4 flip = kIdentity;
  flip[5] = -1.0f;
  flip[10] = -1.0f;
  EXPECT_EQ(camera.ModelView(), flip);
}

imaging::PinholeLens TestLens() {
  imaging::PinholeLens lens;
  lens.width = 320;
  lens.height = 240;
  lens.fx = 277.1f;
  lens.fy = 270.3f;
  lens.cx = 159.5f;
  lens.cy = 121.0f;
  return lens;
}

// Window pixel (0 at the viewport's left and top edge) of a point through both matrices.
std::array<float, 2> ViewportPixel(const Matrix4& projection, const OrbitCamera& camera,
                                   const imaging::PinholeLens& lens, float x, float y, float z) {
  const std::array<float, 4> eye = Apply(camera.ModelView(), {x, y, z, 1.0f});
  const std::array<float, 4> clip = Apply(projection, eye);
  const float ndcX = clip[0] / clip[3];
  const float ndcY = clip[1] / clip[3];
  return {(ndcX + 1.0f) / 2.0f * lens.width - 0.5f, (1.0f - ndcY) / 2.0f * lens.height - 0.5f};
}

struct ProjectionCase {
  std::string fault;
  bool mirrorHorizontal, mirrorVertical;
};

class LensProjectionAtReset : public testing::TestWithParam<ProjectionCase> {};

TEST_P(LensProjectionAtReset, PutsEachPointOnTheLenssOwnPixel) {
  const imaging::PinholeLens lens = TestLens();
  const ProjectionCase& c = GetParam();
  const Matrix4 projection =
      LensProjection(lens, 0.05f, 100.0f, c.mirrorHorizontal, c.mirrorVertical);
  const OrbitCamera camera;
  for (const auto& [x, y, z] :
       {std::array<float, 3>{0.3f, -0.2f, 1.5f}, {-1.0f, 0.7f, 3.0f}, {0.0f, 0.0f, 0.8f}}) {
    float u = lens.fx * x / z + lens.cx;
    float v = lens.fy * y / z + lens.cy;
    if (c.mirrorHorizontal) u = lens.width - 1 - u;
    if (c.mirrorVertical) v = lens.height - 1 - v;
    const std::array<float, 2> pixel = ViewportPixel(projection, camera, lens, x, y, z);
    EXPECT_NEAR(pixel[0], u, 1e-3f) << x << "," << y << "," << z;
    EXPECT_NEAR(pixel[1], v, 1e-3f) << x << "," << y << "," << z;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mirrors, LensProjectionAtReset,
    testing::Values(ProjectionCase{"Unmirrored", false, false},
                    ProjectionCase{"LeftRightMirroredAsThePicture", true, false},
                    ProjectionCase{"UpsideDownAsThePicture", false, true},
                    ProjectionCase{"Both", true, true}),
    [](const testing::TestParamInfo<ProjectionCase>& info) { return info.param.fault; });

TEST(LensProjectionDepth, KeepsNearerPointsInFront) {
  const Matrix4 projection = LensProjection(TestLens(), 0.05f, 100.0f, false, false);
  const auto depth = [&](float z) {
    const std::array<float, 4> clip = Apply(projection, {0.0f, 0.0f, -z, 1.0f});
    return clip[2] / clip[3];
  };
  EXPECT_LT(depth(1.0f), depth(2.0f));
  EXPECT_NEAR(depth(0.05f), -1.0f, 1e-4f);
  EXPECT_NEAR(depth(100.0f), 1.0f, 1e-4f);
}

struct PointerCase {
  std::string fault;
  PointerInput pointer;
  float yaw;
  float pivotX;  // after a pan
  float distance;
};

PointerInput Drag(int button, float pressedX, float pressedY, float dx) {
  PointerInput p;
  p.x = pressedX + dx;
  p.y = pressedY;
  p.dx = dx;
  p.down[button] = true;
  p.pressedX[button] = pressedX;
  p.pressedY[button] = pressedY;
  return p;
}

PointerInput Scroll(float x, float y, float steps) {
  PointerInput p;
  p.x = x;
  p.y = y;
  p.wheel = steps;
  return p;
}

class PointerOverTheView : public testing::TestWithParam<PointerCase> {};

TEST_P(PointerOverTheView, MovesTheCameraOnlyAsItsButtonSays) {
  constexpr ViewRegion kRegion{0, 0, 320, 240};
  constexpr float kFocal = 200.0f;
  OrbitCamera camera;
  FollowPointer(camera, GetParam().pointer, kRegion, kFocal);
  EXPECT_FLOAT_EQ(camera.Yaw(), GetParam().yaw);
  EXPECT_FLOAT_EQ(camera.Pivot()[0], GetParam().pivotX);
  EXPECT_FLOAT_EQ(camera.Distance(), GetParam().distance);
}

constexpr float kD = OrbitCamera::kPivotMetres;
INSTANTIATE_TEST_SUITE_P(
    Buttons, PointerOverTheView,
    testing::Values(PointerCase{"LeftDragOrbits", Drag(0, 100, 100, 10), 10 * k, 0, kD},
                    PointerCase{"RightDragPans", Drag(1, 100, 100, 10), 0, -10 * kD / 200.0f, kD},
                    PointerCase{"MiddleDragPans", Drag(2, 100, 100, 10), 0, -10 * kD / 200.0f, kD},
                    PointerCase{"DragBegunOnThePanelIsIgnored", Drag(0, 100, 400, -300), 0, 0, kD},
                    PointerCase{"DragBegunOnTheColourPictureIsIgnored", Drag(0, 400, 100, -200), 0,
                                0, kD},
                    PointerCase{"ScrollOverTheViewZooms", Scroll(10, 10, 1), 0, 0,
                                kD* OrbitCamera::kZoomPerStep},
                    PointerCase{"ScrollOverThePanelIsThePanels", Scroll(10, 300, 1), 0, 0, kD}),
    [](const testing::TestParamInfo<PointerCase>& info) { return info.param.fault; });

}  // namespace
}  // namespace depthscope::panel
