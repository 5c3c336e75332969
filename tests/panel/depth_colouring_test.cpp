/*
 * Checks the path from raw depth samples to a coloured picture and its legend. ResolveRange turns
 * a setting and a frame into a near and a far sample, ColourDepth paints the frame over that
 * range, and MakeLegend draws the same range as a ramp with its ends in metres. Pictures are
 * compared byte for byte with scalar reference kernels. The tests that need a varied frame share
 * one synthetic frame whose extremes are known, so expected ranges can be written as plain
 * numbers.
 */
#include "panel/depth_colouring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "imaging/depth_colour_maps.h"
#include "imaging/image_ops.h"

namespace depthscope::panel {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

// A frame with a spread of readings, a few no-reading samples and samples beyond a 0.5..4 m
// fixed range at either end.
std::vector<uint16_t> KnownFrame() {
  std::vector<uint16_t> frame(kWidth * kHeight);
  // 37 and 6000 share no factor, so any 6000 samples in a row take each value from 300 to 6299
  // once. The expected ranges below rest on these two extremes.
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint16_t>(300 + (i * 37) % 6000);
  // Index 0, the first sample of 300, is cleared here, but the value comes back at index 6000,
  // which is not a multiple of 97. The smallest reading is thus still 300, while the smallest
  // sample is 0.
  for (size_t i = 0; i < frame.size(); i += 97) frame[i] = 0;
  return frame;
}

// The numeric value of the picture's kind is used as its bytes per pixel: 1 for the greys, 4 for
// turbo. Changing those values would change the size of the buffers that ColourDepth writes to.
size_t BytesFor(ColourMap map) {
  return static_cast<size_t>(kWidth) * kHeight * static_cast<size_t>(KindOf(map));
}

TEST(ViewerPicture, BandedGreyAutomaticIsTheViewersGreyByteForByte) {
  const std::vector<uint16_t> frame = KnownFrame();
  const ColouringSetting setting;  // the default
  ASSERT_TRUE(IsViewerPicture(setting));
  std::vector<uint8_t> viewer(kWidth * kHeight);
  imaging::reference::depthToGray(viewer.data(), frame.data(), kWidth, kHeight, true);
  std::vector<uint8_t> panel(BytesFor(setting.map));
  ColourDepth(setting, ResolveRange(setting, frame.data(), kWidth, kHeight, 1000.0), frame.data(),
              kWidth, kHeight, panel.data());
  // Comparing the vectors compares their sizes too, so the default map must also be one byte per
  // pixel.
  EXPECT_EQ(panel, viewer);
}

// The expected range is written out by hand, so an error in ResolveRange cannot carry over into
// the expected picture.
struct MapCase {
  const char* fault;
  ColourMap map;
  bool automatic;
  double samplesPerMetre;
  uint16_t nearSample;  // the range the setting must give for KnownFrame
  uint16_t farSample;
};

class MapTest : public testing::TestWithParam<MapCase> {};

// Each map's picture is its kernel's scalar reference over the range the setting gives.
TEST_P(MapTest, PictureIsTheKernelsOverTheRange) {
  const MapCase& c = GetParam();
  const std::vector<uint16_t> frame = KnownFrame();
  ColouringSetting setting;
  setting.map = c.map;
  // The fixed limits are filled in even for automatic cases. If the automatic flag were ignored,
  // the range would come out as 500 to 4000 instead of 300 to 6299.
  setting.range = {c.automatic, 0.5f, 4.0f};
  const SampleRange range = ResolveRange(setting, frame.data(), kWidth, kHeight, c.samplesPerMetre);
  EXPECT_EQ(range.nearSample, c.nearSample) << c.fault;
  EXPECT_EQ(range.farSample, c.farSample) << c.fault;
  // The viewer's picture is banded grey with an automatic range, a combination that belongs to the
  // test above and must not be added to these cases.
  EXPECT_FALSE(IsViewerPicture(setting)) << c.fault;

  std::vector<uint8_t> expected(BytesFor(c.map));
  // There is no default, so a new map needs its own reference here; without one, expected stays
  // all zeros.
  switch (c.map) {
    case ColourMap::kBandedGrey:
      imaging::reference::depthToGrayBetween(expected.data(), frame.data(), kWidth, kHeight, true,
                                             c.nearSample, c.farSample);
      break;
    case ColourMap::kLinearGrey:
      imaging::reference::depthToLinearGray(expected.data(), frame.data(), kWidth, kHeight,
                                            c.nearSample, c.farSample);
      break;
    case ColourMap::kTurbo:
      imaging::reference::depthToTurbo(expected.data(), frame.data(), kWidth, kHeight, c.nearSample,
                                       c.farSample);
      break;
  }
  std::vector<uint8_t> panel(BytesFor(c.map));
  ColourDepth(setting, range, frame.data(), kWidth, kHeight, panel.data());
  EXPECT_EQ(panel, expected) << c.fault;
}

// Fixed limits scale with samples per metre: 0.5 m and 4 m are 500 and 4000 at 1000, but 2500 and
// 20000 at 5000. The automatic cases expect 300 rather than 0 as the near end because these two
// maps leave out samples without a reading.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapTest,
    testing::Values(
        MapCase{"banded grey with a fixed range must use it, not the frame's extremes",
                ColourMap::kBandedGrey, false, 1000.0, 500, 4000},
        MapCase{"fixed metres must follow the recording's depth scale", ColourMap::kBandedGrey,
                false, 5000.0, 2500, 20000},
        MapCase{"linear grey's automatic range skips no-reading samples", ColourMap::kLinearGrey,
                true, 1000.0, 300, 6299},
        MapCase{"linear grey over a fixed range", ColourMap::kLinearGrey, false, 1000.0, 500, 4000},
        MapCase{"turbo's automatic range skips no-reading samples", ColourMap::kTurbo, true, 1000.0,
                300, 6299},
        MapCase{"turbo over a fixed range", ColourMap::kTurbo, false, 1000.0, 500, 4000}));

TEST(Range, BandedGreyAutomaticSpansTheFrameIncludingNoReading) {
  // As the viewer's grey: the frame's smallest sample, 0 here.
  const std::vector<uint16_t> frame = KnownFrame();
  const SampleRange range = ResolveRange({}, frame.data(), kWidth, kHeight, 1000.0);
  EXPECT_EQ(range.nearSample, 0);
  EXPECT_EQ(range.farSample, 6299);
}

// Turbo skips zeros when it looks for the extremes, so here it finds no sample at all. The result
// must be the defined pair 0 and 0, not leftover starting values of a search.
TEST(Range, AFrameWithoutReadingsGivesAnEmptyRange) {
  const std::vector<uint16_t> frame(kWidth * kHeight, 0);
  ColouringSetting setting;
  setting.map = ColourMap::kTurbo;
  const SampleRange range = ResolveRange(setting, frame.data(), kWidth, kHeight, 1000.0);
  EXPECT_EQ(range.nearSample, 0);
  EXPECT_EQ(range.farSample, 0);
}

struct MetresCase {
  const char* fault;
  double metres;
  double samplesPerMetre;
  uint16_t samples;
};

class MetresTest : public testing::TestWithParam<MetresCase> {};

TEST_P(MetresTest, ConvertsRoundedAndClamped) {
  const MetresCase& c = GetParam();
  EXPECT_EQ(MetresToSamples(c.metres, c.samplesPerMetre), c.samples) << c.fault;
}

// 1.2345 m at 1000 is 1234.5 and rounds up to 1235. 20 m at 5000 is 100000, which would wrap to
// 34464 in 16 bits, and -1000 would wrap to 64536. NaN needs care of its own because converting it
// to an integer is undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Cases, MetresTest,
    testing::Values(MetresCase{"millimetres", 1.2345, 1000.0, 1235},
                    MetresCase{"the RGB-D scale", 1.0, 5000.0, 5000},
                    MetresCase{"beyond the samples' reach clamps instead of wrapping", 20.0, 5000.0,
                               65535},
                    MetresCase{"a negative distance is 0, not a wrapped sample", -1.0, 1000.0, 0},
                    MetresCase{"NaN (a cleared field) is 0, not undefined", 0.0 / 0.0, 1000.0, 0}));

struct LegendCase {
  const char* fault;
  ColourMap map;
  bool automatic;
};

class LegendTest : public testing::TestWithParam<LegendCase> {};

// The legend's ends are the picture's colours for the range's ends, and its labels their metres.
TEST_P(LegendTest, EndsAreThePicturesColoursAndMetres) {
  const LegendCase& c = GetParam();
  ColouringSetting setting;
  setting.map = c.map;
  setting.range = {c.automatic, 0.5f, 4.0f};
  const std::vector<uint16_t> frame = KnownFrame();
  const SampleRange range = ResolveRange(setting, frame.data(), kWidth, kHeight, 1000.0);
  const Legend legend = MakeLegend(setting, range, 1000.0);
  // The legend is a single row of kSteps pixels with 4 bytes each, whichever map is used.
  ASSERT_EQ(legend.pixels.size(), static_cast<size_t>(Legend::kSteps) * 4) << c.fault;
  EXPECT_DOUBLE_EQ(legend.nearMetres, range.nearSample / 1000.0) << c.fault;
  EXPECT_DOUBLE_EQ(legend.farMetres, range.farSample / 1000.0) << c.fault;

  // The picture's colour for a frame holding the range's ends (and no reading, which the
  // banded grey's automatic range would count).
  const std::vector<uint16_t> ends = {range.nearSample, range.farSample};
  // Only the automatic flag differs from the legend's setting. The range is still the one resolved
  // from the whole frame, so this two-sample picture is coloured on the same scale as the legend.
  ColouringSetting fixed = setting;
  fixed.range.automatic = false;
  std::vector<uint8_t> picture(2 * static_cast<size_t>(KindOf(c.map)));
  ColourDepth(fixed, range, ends.data(), 2, 1, picture.data());
  for (int end = 0; end < 2; ++end) {
    // The byte offset of the legend's first or last pixel, matching picture pixel 0 (near) or 1
    // (far).
    const size_t legendPixel = end == 0 ? 0 : (Legend::kSteps - 1) * 4;
    for (int channel = 0; channel < 3; ++channel) {
      // A grey picture has one byte per pixel, which the legend must repeat in all three channels.
      // Turbo is compared channel by channel, so swapped channels would show.
      const uint8_t expected =
          KindOf(c.map) == PictureKind::kGrey ? picture[end] : picture[end * 4 + channel];
      EXPECT_EQ(legend.pixels[legendPixel + channel], expected)
          << c.fault << " (end " << end << ", channel " << channel << ")";
    }
    // The fourth byte is opacity, and the legend must be fully opaque at both ends.
    EXPECT_EQ(legend.pixels[legendPixel + 3], 255) << c.fault;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LegendTest,
    testing::Values(LegendCase{"banded grey, automatic", ColourMap::kBandedGrey, true},
                    LegendCase{"banded grey, fixed", ColourMap::kBandedGrey, false},
                    LegendCase{"linear grey must be bright near, dim far", ColourMap::kLinearGrey,
                               false},
                    LegendCase{"turbo's colours, not a grey of them", ColourMap::kTurbo, true}));

// The range is passed in directly, so no frame is involved. The ramp goes from 255 at the near end
// to 1, not 0, at the far end.
TEST(LegendRamp, LinearGreyFallsFromNearToFar) {
  ColouringSetting setting;
  setting.map = ColourMap::kLinearGrey;
  const Legend legend = MakeLegend(setting, {500, 4000}, 1000.0);
  EXPECT_EQ(legend.pixels[0], 255);
  EXPECT_EQ(legend.pixels[(Legend::kSteps - 1) * 4], 1);
  for (int32_t i = 1; i < Legend::kSteps; ++i) {
    // Equal neighbours are allowed, since rounding to whole grey levels can give two steps the
    // same value; only a rise towards the far end is wrong.
    EXPECT_LE(legend.pixels[i * 4], legend.pixels[(i - 1) * 4]) << "step " << i;
  }
}

}  // namespace
}  // namespace depthscope::panel
