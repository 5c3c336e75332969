// The Kinect's calibration: the depth pinhole worked out from the device's zero-plane data, and
// the nominal values' shape.
#include "freenect/kinect_calibration.h"

#include <gtest/gtest.h>

#include "runtime/cam_labels.h"

namespace depthscope::freenect {
namespace {

TEST(KinectCalibration, ZeroPlaneDataGiveTheDepthPinhole) {
  // A Kinect's typical data: focal length 120 mm, 0.1042 mm sensor pixels, colour 2.4 cm away.
  const ZeroPlane plane{120.0f, 0.1042f, 2.4f};
  const std::optional<StreamCalibration> depth = KinectCalibrationFromZeroPlane(plane, true);
  ASSERT_TRUE(depth);
  EXPECT_NEAR(depth->fx, 575.816, 1e-2) << "a picture pixel is two sensor pixels";
  EXPECT_EQ(depth->fx, depth->fy);
  EXPECT_EQ(depth->cx, 320.0f) << "libfreenect's optical axis";
  EXPECT_EQ(depth->cy, 240.0f);
  EXPECT_FLOAT_EQ(depth->metresPerUnit, 0.001f);
  EXPECT_FLOAT_EQ(depth->translation[0], 0.024f) << "centimetres not made metres";
  EXPECT_EQ(depth->source, kCalibrationSourceDevice);
  const std::optional<StreamCalibration> colour = KinectCalibrationFromZeroPlane(plane, false);
  ASSERT_TRUE(colour);
  EXPECT_EQ(colour->metresPerUnit, 0.0f);
  EXPECT_FLOAT_EQ(colour->translation[0], 0.024f) << "the two streams disagree on the transform";
  EXPECT_FALSE(KinectCalibrationFromZeroPlane({0.0f, 0.1042f, 2.4f}, true)) << "no focal length";
  EXPECT_FALSE(KinectCalibrationFromZeroPlane({120.0f, 0.0f, 2.4f}, true)) << "no pixel size";
}

TEST(KinectCalibration, NominalValuesDescribeBothCamerasAndOneTransform) {
  const StreamCalibration depth = NominalKinectCalibration(true);
  const StreamCalibration colour = NominalKinectCalibration(false);
  EXPECT_EQ(depth.width, 640u);
  EXPECT_EQ(depth.height, 480u);
  EXPECT_NEAR(depth.fx, 594.2, 0.1);
  EXPECT_NEAR(colour.fx, 529.2, 0.1);
  EXPECT_EQ(depth.distortionModel, kDistortionBrownConrady);
  EXPECT_FLOAT_EQ(depth.metresPerUnit, 0.001f);
  EXPECT_EQ(colour.metresPerUnit, 0.0f);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(depth.rotation[i], colour.rotation[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(depth.translation[i], colour.translation[i]);
  EXPECT_NEAR(depth.translation[0], 0.02, 0.005) << "the colour camera some 2 cm along x";
  EXPECT_EQ(depth.flags & kCalibrationRegistered, 0u) << "depth is not on the colour grid";
  EXPECT_EQ(depth.source, kCalibrationSourceNominal);
}

TEST(KinectCalibration, RegisteredDepthTakesTheColourLensAndViewpointInMillimetres) {
  const StreamCalibration colour = NominalKinectCalibration(false);
  const StreamCalibration registered = RegisteredKinectDepthCalibration(colour);
  EXPECT_EQ(registered.fx, colour.fx) << "the depth camera's lens kept";
  EXPECT_EQ(registered.cy, colour.cy);
  EXPECT_EQ(registered.distortion[0], colour.distortion[0]);
  EXPECT_FLOAT_EQ(registered.metresPerUnit, 0.001f) << "colour's 0 unit taken for depth";
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(registered.rotation[i], identity[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(registered.translation[i], 0.0f) << "transform left";
  EXPECT_NE(registered.flags & kCalibrationRegistered, 0u);
  EXPECT_EQ(registered.source, colour.source);
}

}  // namespace
}  // namespace depthscope::freenect
