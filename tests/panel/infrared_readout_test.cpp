// The panel on infrared shown in the colour picture's place (--ir): the readout there is the
// infrared value under the pointer (16-bit as a number, 8-bit as a grey level), and the
// colourings colour the infrared picture over its own range, brighter for more light.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "imaging/depth_colour_maps.h"
#include "panel/depth_readout.h"
#include "panel/infrared_colouring.h"
#include "panel/state_line.h"

namespace depthscope::panel {
namespace {

// A 640 x 480 infrared frame whose value (x, y) is 7 x + 11 y (16-bit) or that mod 256 (8-bit).
std::vector<uint16_t> InfraredFrame(int bits) {
  std::vector<uint16_t> frame(640 * 480);
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) {
      const int value = 7 * x + 11 * y;
      frame[y * 640 + x] = static_cast<uint16_t>(bits == 8 ? value % 256 : value);
    }
  }
  return frame;
}

// The depth frame beside it: 320 x 240 of 2000 + x.
std::vector<uint16_t> DepthFrame() {
  std::vector<uint16_t> frame(320 * 240);
  for (int32_t y = 0; y < 240; ++y) {
    for (int32_t x = 0; x < 320; ++x) frame[y * 320 + x] = static_cast<uint16_t>(2000 + x);
  }
  return frame;
}

struct InfraredCase {
  const char* fault;
  float x;
  float y;
  bool mirrorHorizontal;
  int bits;
  bool withInfrared;
  Readout::Over over;
  int32_t sampleX;
  int32_t sampleY;
};

class InfraredReadout : public testing::TestWithParam<InfraredCase> {};

TEST_P(InfraredReadout, ReadsTheValueThePictureShows) {
  const InfraredCase& c = GetParam();
  const std::vector<uint16_t> infrared = InfraredFrame(c.bits);
  const std::vector<uint16_t> depth = DepthFrame();
  const Readout readout = LookUpReadoutWithInfrared(
      ViewerLayout(c.mirrorHorizontal, false), {depth.data(), 320, 240},
      {c.withInfrared ? infrared.data() : nullptr, 640, 480, c.bits}, c.x, c.y, 1000.0);
  EXPECT_EQ(readout.over, c.over);
  EXPECT_EQ(readout.sampleX, c.sampleX);
  EXPECT_EQ(readout.sampleY, c.sampleY);
  if (c.over == Readout::Over::kInfraredPicture) {
    EXPECT_EQ(readout.infrared, infrared[c.sampleY * 640 + c.sampleX]);
    EXPECT_EQ(readout.infraredBits, c.bits);
    EXPECT_FALSE(readout.hasReading) << "a depth reading where infrared is shown";
  } else {
    EXPECT_EQ(readout.infraredBits, 0);
    if (c.over == Readout::Over::kDepthPicture || c.over == Readout::Over::kColourPicture) {
      EXPECT_EQ(readout.raw, 2000 + c.sampleX);
    }
  }
}

constexpr auto kInfrared = Readout::Over::kInfraredPicture;

INSTANTIATE_TEST_SUITE_P(
    Cases, InfraredReadout,
    testing::Values(InfraredCase{"16-bit read at the infrared frame's own size, not depth's",
                                 440.5f, 120.5f, false, 16, true, kInfrared, 241, 241},
                    InfraredCase{"8-bit value read as its grey level", 330.0f, 10.0f, false, 8,
                                 true, kInfrared, 20, 20},
                    InfraredCase{"mirrored as the picture is", 330.0f, 10.0f, true, 16, true,
                                 kInfrared, 619, 20},
                    InfraredCase{"over depth the depth sample stays", 100.0f, 50.0f, false, 16,
                                 true, Readout::Over::kDepthPicture, 100, 50},
                    InfraredCase{"before an infrared frame, the depth at the same place", 440.0f,
                                 120.0f, false, 16, false, Readout::Over::kColourPicture, 120, 120},
                    InfraredCase{"below the pictures nothing", 440.0f, 300.0f, false, 16, true,
                                 Readout::Over::kNothing, -1, -1}),
    [](const testing::TestParamInfo<InfraredCase>& info) {
      std::string name;
      for (const char* c = info.param.fault; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

TEST(InfraredStateLine, SaysTheValueAndWhetherItIsAGreyLevel) {
  PanelState state;
  state.readout.over = Readout::Over::kInfraredPicture;
  state.readout.sampleX = 240;
  state.readout.sampleY = 240;
  state.readout.infrared = 57344;
  state.readout.infraredBits = 16;
  EXPECT_EQ(StateLine(state).rfind("readout=infrared x=240 y=240 ir=57344 map=", 0), 0u)
      << StateLine(state);
  state.readout.infrared = 104;
  state.readout.infraredBits = 8;
  EXPECT_EQ(StateLine(state).rfind("readout=infrared x=240 y=240 grey=104 map=", 0), 0u)
      << StateLine(state);
}

TEST(InfraredColouring, BandedGreyLeavesTheViewersPictureTheOthersColourIt) {
  EXPECT_FALSE(ColoursInfrared({ColourMap::kBandedGrey, {}}));
  EXPECT_TRUE(ColoursInfrared({ColourMap::kLinearGrey, {}}));
  EXPECT_TRUE(ColoursInfrared({ColourMap::kTurbo, {}}));
  // Depth's fixed range (metres) is no range of light.
  EXPECT_TRUE(ColoursInfrared({ColourMap::kTurbo, {false, 0.5f, 1.0f}}));
}

TEST(InfraredColouring, RangeIsTheFramesOwnLeavingNoLightOut) {
  const std::vector<uint16_t> values = {0, 300, 90, 65535, 0, 12};
  const SampleRange range = InfraredRange(values.data(), 3, 2);
  EXPECT_EQ(range.nearSample, 12);
  EXPECT_EQ(range.farSample, 65535);
  const std::vector<uint16_t> dark(6, 0);
  const SampleRange none = InfraredRange(dark.data(), 3, 2);
  EXPECT_EQ(none.nearSample, 0);
  EXPECT_EQ(none.farSample, 0);
}

TEST(InfraredColouring, LinearGreyIsBrighterForMoreLightAndBlackForNone) {
  const std::vector<uint16_t> values = {0, 100, 150, 200};
  std::vector<uint8_t> out(4, 77);
  ColourInfrared({ColourMap::kLinearGrey, {}}, {100, 200}, values.data(), 4, 1, out.data());
  EXPECT_EQ(out[0], 0) << "no light drawn as light";
  EXPECT_EQ(out[1], 1) << "the dimmest not dim";
  EXPECT_EQ(out[3], 255) << "the brightest not bright";
  EXPECT_GT(out[2], out[1]);
  EXPECT_LT(out[2], out[3]);
}

TEST(InfraredColouring, TurboRunsFromTheDimmestToTheBrightest) {
  const std::vector<uint16_t> values = InfraredFrame(16);
  const SampleRange range = InfraredRange(values.data(), 640, 480);
  std::vector<uint8_t> out(values.size() * 4);
  ColourInfrared({ColourMap::kTurbo, {}}, range, values.data(), 640, 480, out.data());
  std::vector<uint8_t> expected(values.size() * 4);
  imaging::reference::depthToTurbo(expected.data(), values.data(), 640, 480, range.nearSample,
                                   range.farSample);
  EXPECT_EQ(out, expected);
  EXPECT_EQ(range.nearSample, 7) << "the frame's smallest value of light";
}

}  // namespace
}  // namespace depthscope::panel
