#include "panel/view_3d_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace depthscope::panel {
namespace {

constexpr int32_t kWidth = 8;
constexpr int32_t kHeight = 6;

// Readings everywhere but a few no-reading samples, one of them mid-row, so that a colour
// taken by point number rather than by pixel lands on the wrong pixel.
std::vector<uint16_t> DepthFrame() {
  std::vector<uint16_t> depth(kWidth * kHeight);
  for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<uint16_t>(800 + 25 * i);
  depth[3] = 0;
  depth[kWidth + 5] = 0;
  depth[depth.size() - 1] = 0;
  return depth;
}

// Every colour pixel its own colour: R the column, G the row.
std::vector<uint8_t> ColourFrame(int32_t width, int32_t height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 200;
      p[3] = 0;  // the viewer's colour pixels may carry any alpha
    }
  }
  return rgba;
}

StreamCalibration Calibration(bool registered) {
  StreamCalibration c =
      CalibrationFromFieldsOfView(kWidth, kHeight, 1.0, 0.8, 0.001f, kCalibrationSourceExact);
  if (registered) c.flags = kCalibrationRegistered;
  return c;
}

uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b) {
  return r | (g << 8) | (b << 16) | 0xff000000u;
}

struct ColourCase {
  std::string fault;
  int32_t colourWidth, colourHeight;  // the colour grid, a multiple of the depth grid
};

class RegisteredColours : public testing::TestWithParam<ColourCase> {};

TEST_P(RegisteredColours, EachPointTakesTheColourPixelAtItsOwnPlace) {
  const ColourCase& c = GetParam();
  const std::vector<uint16_t> depth = DepthFrame();
  const std::vector<uint8_t> colour = ColourFrame(c.colourWidth, c.colourHeight);
  View3dPoints points;
  const size_t count =
      points.Make({depth.data(), kWidth, kHeight, colour.data(), c.colourWidth, c.colourHeight},
                  Calibration(true), ColouringSetting{}, 1000.0);
  ASSERT_EQ(count, depth.size() - 3);
  const int32_t step = c.colourWidth / kWidth;
  size_t point = 0;
  for (int32_t v = 0; v < kHeight; ++v) {
    for (int32_t u = 0; u < kWidth; ++u) {
      if (depth[v * kWidth + u] == 0) continue;
      EXPECT_EQ(points.Colours()[point], Rgba(step * u, step * v, 200)) << u << "," << v;
      // z is the sample in metres: the points are the frame's, in the same order.
      EXPECT_FLOAT_EQ(points.Points()[3 * point + 2], depth[v * kWidth + u] * 0.001f);
      ++point;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Grids, RegisteredColours,
                         testing::Values(ColourCase{"SameGrid", kWidth, kHeight},
                                         ColourCase{"HalfSizeDepthSamplesEveryOtherColourPixel",
                                                    2 * kWidth, 2 * kHeight}),
                         [](const testing::TestParamInfo<ColourCase>& info) {
                           return info.param.fault;
                         });

struct DepthColouringCase {
  std::string fault;
  ColourMap map;
  bool registered;
  bool withColour;
};

class DepthColouredPoints : public testing::TestWithParam<DepthColouringCase> {};

TEST_P(DepthColouredPoints, TakeThePanelsColouringAtTheirPixel) {
  const DepthColouringCase& c = GetParam();
  const std::vector<uint16_t> depth = DepthFrame();
  const std::vector<uint8_t> colour = ColourFrame(kWidth, kHeight);
  ColouringSetting setting;
  setting.map = c.map;
  View3dPoints points;
  const size_t count = points.Make(
      {depth.data(), kWidth, kHeight, c.withColour ? colour.data() : nullptr, kWidth, kHeight},
      Calibration(c.registered), setting, 1000.0);
  ASSERT_EQ(count, depth.size() - 3);
  std::vector<uint8_t> picture(depth.size() * static_cast<size_t>(KindOf(c.map)));
  ColourDepth(setting, ResolveRange(setting, depth.data(), kWidth, kHeight, 1000.0), depth.data(),
              kWidth, kHeight, picture.data());
  size_t point = 0;
  for (size_t i = 0; i < depth.size(); ++i) {
    if (depth[i] == 0) continue;
    const uint32_t want = KindOf(c.map) == PictureKind::kGrey
                              ? Rgba(picture[i], picture[i], picture[i])
                              : Rgba(picture[4 * i], picture[4 * i + 1], picture[4 * i + 2]);
    EXPECT_EQ(points.Colours()[point++], want) << "pixel " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Colourings, DepthColouredPoints,
    testing::Values(
        DepthColouringCase{"ApartCamerasTakeBandedGrey", ColourMap::kBandedGrey, false, true},
        DepthColouringCase{"ApartCamerasTakeTurbo", ColourMap::kTurbo, false, true},
        DepthColouringCase{"ApartCamerasTakeLinearGrey", ColourMap::kLinearGrey, false, true},
        DepthColouringCase{"RegisteredWithoutAColourFrameTakesTheColouring", ColourMap::kTurbo,
                           true, false}),
    [](const testing::TestParamInfo<DepthColouringCase>& info) { return info.param.fault; });

TEST(View3dPointsRefusal, ACalibrationOfAnotherSizeMakesNoPoints) {
  const std::vector<uint16_t> depth = DepthFrame();
  View3dPoints points;
  const StreamCalibration other = ScaledCalibration(Calibration(true), 2 * kWidth, 2 * kHeight);
  EXPECT_EQ(points.Make({depth.data(), kWidth, kHeight, nullptr, 0, 0}, other, {}, 1000.0), 0u);
  EXPECT_EQ(points.Count(), 0u);
}

TEST(View3dPointsRefusal, ANewCalibrationIsTakenForTheNextFrame) {
  const std::vector<uint16_t> depth = DepthFrame();
  View3dPoints points;
  StreamCalibration first = Calibration(false);
  points.Make({depth.data(), kWidth, kHeight, nullptr, 0, 0}, first, {}, 1000.0);
  const float firstX = points.Points()[0];
  StreamCalibration wider = first;
  wider.fx *= 0.5f;
  points.Make({depth.data(), kWidth, kHeight, nullptr, 0, 0}, wider, {}, 1000.0);
  EXPECT_FLOAT_EQ(points.Points()[0], 2.0f * firstX);
  EXPECT_EQ(points.Lens().fx, wider.fx);
}

}  // namespace
}  // namespace depthscope::panel
