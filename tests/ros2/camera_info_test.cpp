// camera_info messages as calibrations (ros2/camera_info.h), against values worked by hand.
#include "ros2/camera_info.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/cam_labels.h"

namespace depthscope::ros2 {
namespace {

// Row-major 3 x 3: fx at index 0, cx at 2, fy at 4, cy at 5. fx and fy differ so that a mix-up of
// the two fails the test.
constexpr double kK[9] = {525.0, 0, 319.5, 0, 520.0, 239.5, 0, 0, 1};
constexpr double kD[5] = {0.1, -0.2, 0.001, 0.002, 0.05};

TEST(CameraInfo, PinholeFromKAtTheMessageSize) {
  const CameraInfoView info{640, 480, "plumb_bob", kD, 5, kK};
  const auto c = CalibrationOfInfo(info, true, 640, 480);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 640u);
  EXPECT_FLOAT_EQ(c->fx, 525.0f);
  EXPECT_FLOAT_EQ(c->fy, 520.0f);
  EXPECT_FLOAT_EQ(c->cx, 319.5f);
  EXPECT_FLOAT_EQ(c->cy, 239.5f);
  EXPECT_EQ(c->distortionModel, kDistortionBrownConrady);
  EXPECT_FLOAT_EQ(c->distortion[4], 0.05f);
  EXPECT_FLOAT_EQ(c->metresPerUnit, 0.001f);
  EXPECT_EQ(c->source, kCalibrationSourceDevice);
}

// Plain scaling by the ratio of sizes, with no half-pixel shift: 525 x 320/640 = 262.5 and 239.5 x
// 240/480 = 119.75. With false as the second argument the unit is 0, not 0.001.
TEST(CameraInfo, ScaledToTheHalfProfile) {
  const CameraInfoView info{640, 480, "none", nullptr, 0, kK};
  const auto c = CalibrationOfInfo(info, false, 320, 240);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->width, 320u);
  EXPECT_FLOAT_EQ(c->fx, 262.5f);
  EXPECT_FLOAT_EQ(c->cy, 119.75f);
  EXPECT_EQ(c->distortionModel, kDistortionNone);
  EXPECT_FLOAT_EQ(c->metresPerUnit, 0.0f);
}

// The array has five values, but the count given is 4, and the count decides.
TEST(CameraInfo, PlumbBobWithoutFiveCoefficientsIsNoDistortion) {
  const CameraInfoView info{640, 480, "plumb_bob", kD, 4, kK};
  EXPECT_EQ(CalibrationOfInfo(info, true, 640, 480)->distortionModel, kDistortionNone);
}

// Three separate reasons for no calibration: focal lengths of zero, a focal length that is NaN,
// and a message size of 0 x 0.
TEST(CameraInfo, NothingUsableTellsNothing) {
  double zero[9] = {0, 0, 319.5, 0, 0, 239.5, 0, 0, 1};
  double nan[9] = {std::nan(""), 0, 319.5, 0, 525, 239.5, 0, 0, 1};
  EXPECT_FALSE(CalibrationOfInfo({640, 480, "none", nullptr, 0, zero}, true, 640, 480));
  EXPECT_FALSE(CalibrationOfInfo({640, 480, "none", nullptr, 0, nan}, true, 640, 480));
  EXPECT_FALSE(CalibrationOfInfo({0, 0, "none", nullptr, 0, kK}, true, 640, 480));
}

}  // namespace
}  // namespace depthscope::ros2
