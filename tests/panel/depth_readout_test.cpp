#include "panel/depth_readout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depthscope::panel {
namespace {

// A 320 x 240 frame whose sample (x, y) is 1000 + x + 2 * y, except no reading at (5, 7) and
// at (314, 232) (the mirror image of (5, 7)).
std::vector<uint16_t> KnownFrame(int32_t width, int32_t height) {
  std::vector<uint16_t> frame(static_cast<size_t>(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      frame[y * width + x] = static_cast<uint16_t>(1000 + x + 2 * y);
  }
  frame[7 * width + 5] = 0;
  frame[(height - 1 - 7) * width + (width - 1 - 5)] = 0;
  return frame;
}

struct ReadoutCase {
  const char* fault;
  float x;
  float y;
  bool mirrorHorizontal;
  bool mirrorVertical;
  Readout::Over over;
  int32_t sampleX;  // -1: over nothing
  int32_t sampleY;
  bool hasReading;
};

class ReadoutTest : public testing::TestWithParam<ReadoutCase> {};

TEST_P(ReadoutTest, LooksUpTheSampleThePictureShows) {
  const ReadoutCase& c = GetParam();
  const std::vector<uint16_t> frame = KnownFrame(320, 240);
  const Readout readout = LookUpReadout(ViewerLayout(c.mirrorHorizontal, c.mirrorVertical),
                                        {frame.data(), 320, 240}, c.x, c.y, 1000.0);
  EXPECT_EQ(readout.over, c.over) << c.fault;
  EXPECT_EQ(readout.sampleX, c.sampleX) << c.fault;
  EXPECT_EQ(readout.sampleY, c.sampleY) << c.fault;
  EXPECT_EQ(readout.hasReading, c.hasReading) << c.fault;
  if (c.hasReading) {
    const uint16_t expected = static_cast<uint16_t>(1000 + c.sampleX + 2 * c.sampleY);
    EXPECT_EQ(readout.raw, expected) << c.fault;
    EXPECT_DOUBLE_EQ(readout.metres, expected / 1000.0) << c.fault;
  }
}

constexpr auto kDepth = Readout::Over::kDepthPicture;
constexpr auto kColour = Readout::Over::kColourPicture;
constexpr auto kNothing = Readout::Over::kNothing;

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadoutTest,
    testing::Values(ReadoutCase{"the depth picture's pixel is its sample", 10.5f, 20.5f, false,
                                false, kDepth, 10, 20, true},
                    ReadoutCase{"a left-right mirrored picture shows the opposite column", 10.5f,
                                20.5f, true, false, kDepth, 309, 20, true},
                    ReadoutCase{"an upside-down picture shows the opposite row", 10.5f, 20.5f,
                                false, true, kDepth, 10, 219, true},
                    ReadoutCase{"both mirrorings turn the picture by 180 degrees", 10.5f, 20.5f,
                                true, true, kDepth, 309, 219, true},
                    ReadoutCase{"the colour picture gives the depth at the same relative position",
                                330.5f, 20.5f, false, false, kColour, 10, 20, true},
                    ReadoutCase{"the colour picture's mirroring is undone too", 330.5f, 20.5f, true,
                                false, kColour, 309, 20, true},
                    ReadoutCase{"the depth picture's last column is not the colour picture", 319.9f,
                                239.9f, false, false, kDepth, 319, 239, true},
                    ReadoutCase{"the colour picture starts at column 320", 320.0f, 0.0f, false,
                                false, kColour, 0, 0, true},
                    ReadoutCase{"a 0 sample is no reading", 5.5f, 7.5f, false, false, kDepth, 5, 7,
                                false},
                    ReadoutCase{"a mirrored 0 sample is no reading where it is shown", 5.5f, 7.5f,
                                true, true, kDepth, 314, 232, false},
                    ReadoutCase{"over the colour picture, a 0 depth sample is no reading", 325.5f,
                                7.5f, false, false, kColour, 5, 7, false},
                    ReadoutCase{"below the pictures is over nothing", 100.0f, 300.0f, false, false,
                                kNothing, -1, -1, false},
                    ReadoutCase{"right of the colour picture is over nothing", 700.0f, 100.0f,
                                false, false, kNothing, -1, -1, false},
                    ReadoutCase{"left of the window is over nothing", -1.0f, 10.0f, false, false,
                                kNothing, -1, -1, false}));

TEST(ReadoutScale, MetresFollowTheRecordingsDepthScale) {
  // The RGB-D default: 5000 samples per metre.
  const std::vector<uint16_t> frame(320 * 240, 5000);
  const Readout readout =
      LookUpReadout(ViewerLayout(false, false), {frame.data(), 320, 240}, 1.0f, 1.0f, 5000.0);
  ASSERT_TRUE(readout.hasReading);
  EXPECT_EQ(readout.raw, 5000);
  EXPECT_DOUBLE_EQ(readout.metres, 1.0);
}

TEST(ReadoutScale, AFrameOfAnotherSizeIsScaledToThePicture) {
  // A half-size frame on the 320 x 240 picture: pixel (10, 20) shows sample (5, 10).
  const std::vector<uint16_t> frame = KnownFrame(160, 120);
  const Readout readout =
      LookUpReadout(ViewerLayout(false, false), {frame.data(), 160, 120}, 10.5f, 20.5f, 1000.0);
  EXPECT_EQ(readout.sampleX, 5);
  EXPECT_EQ(readout.sampleY, 10);
}

TEST(ReadoutScale, NoFrameYetIsNoReading) {
  const Readout readout = LookUpReadout(ViewerLayout(false, false), {}, 10.0f, 10.0f, 1000.0);
  EXPECT_EQ(readout.over, kDepth);
  EXPECT_FALSE(readout.hasReading);
}

}  // namespace
}  // namespace depthscope::panel
