// vcam's calibration through the runtime (CamCalibration): the very pinhole the scene is
// rendered through, for every profile of both streams.
#include <cmath>

#include "tests/vcam/vcam_fixture.h"
#include "vcam/scene.h"

namespace depthscope::vcamtest {
namespace {

class CalibrationTest : public VcamTest {};

CamCalibration* CalibrationOf(CamCapture::VideoStream* stream) {
  return static_cast<CamCalibration*>(stream->CastInterface(kInterfaceCalibration));
}

TEST_F(CalibrationTest, EveryProfileTellsTheScenesOwnPinhole) {
  for (int32_t streamIndex : {kColourStream, kDepthStream}) {
    OpenStream o;
    ASSERT_NO_FATAL_FAILURE(Open(streamIndex, &o));
    CamCalibration* view = CalibrationOf(o.stream.get());
    ASSERT_NE(view, nullptr) << "no calibration view";
    VideoProfile profile{};
    for (uint32_t i = 0; o.stream->QueryProfile(i, &profile) == 0; ++i) {
      StreamCalibration c{};
      ASSERT_EQ(view->QueryCalibration(i, &c), 0) << "profile " << i;
      const vcam::ScenePinhole pin = vcam::PinholeFor(profile.width, profile.height);
      SCOPED_TRACE(::testing::Message() << "stream " << streamIndex << " profile " << i << " "
                                        << profile.width << "x" << profile.height);
      EXPECT_EQ(c.width, profile.width) << "the calibration of another size";
      EXPECT_EQ(c.height, profile.height);
      EXPECT_FLOAT_EQ(c.fx, static_cast<float>(pin.fx)) << "focal length off";
      EXPECT_FLOAT_EQ(c.fy, static_cast<float>(pin.fy));
      // 60 degrees across the width; the centre half a pixel before width / 2.
      EXPECT_NEAR(c.fx, (profile.width / 2.0) / std::tan(M_PI / 6), 1e-3);
      EXPECT_FLOAT_EQ(c.cx, profile.width / 2.0f - 0.5f) << "principal point off by half a pixel";
      EXPECT_FLOAT_EQ(c.cy, profile.height / 2.0f - 0.5f);
      EXPECT_EQ(c.distortionModel, kDistortionNone);
      EXPECT_FLOAT_EQ(c.metresPerUnit, streamIndex == kDepthStream ? 0.001f : 0.0f) << "depth unit";
      EXPECT_EQ(c.flags & kCalibrationRegistered, kCalibrationRegistered)
          << "depth and colour share one viewpoint";
      for (int k = 0; k < 9; ++k) EXPECT_EQ(c.rotation[k], k % 4 == 0 ? 1.0f : 0.0f);
      for (float t : c.translation) EXPECT_EQ(t, 0.0f);
      EXPECT_EQ(c.source, kCalibrationSourceExact);
    }
  }
}

TEST_F(CalibrationTest, CurrentProfileFollowsSetProfileAndBadQueriesSayWhy) {
  OpenStream o;
  ASSERT_NO_FATAL_FAILURE(Open(kDepthStream, &o));
  CamCalibration* view = CalibrationOf(o.stream.get());
  ASSERT_NE(view, nullptr);
  VideoProfile second{};
  ASSERT_EQ(o.stream->QueryProfile(1, &second), 0);
  StreamCalibration c{};
  ASSERT_EQ(view->QueryCalibration(kCurrentProfile, &c), 0);
  EXPECT_NE(c.width, second.width) << "profile 0 is current before SetProfile";
  ASSERT_EQ(o.stream->SetProfile(&second), 0);
  ASSERT_EQ(view->QueryCalibration(kCurrentProfile, &c), 0);
  EXPECT_EQ(c.width, second.width) << "the current profile's calibration not followed";
  EXPECT_EQ(view->QueryCalibration(2, &c), kStatusNothingFurther) << "past the end";
  EXPECT_EQ(view->QueryCalibration(0, nullptr), kStatusNullArgument);
  EXPECT_EQ(view->CastInterface(kInterfaceCalibration), view) << "the view is not itself";
}

}  // namespace
}  // namespace depthscope::vcamtest
