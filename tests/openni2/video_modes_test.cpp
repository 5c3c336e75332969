// OpenNI2's modes as profiles and its frames copied into ours, without OpenNI2's run time.
#include "openni2/video_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "provider_kit/frame_formats.h"

namespace depthscope::openni2 {
namespace {

TEST(OpenNi2Modes, EachDeliverableModeIsOneProfileInOpenNi2sOrder) {
  const OniVideoMode modes[] = {
      {ONI_PIXEL_FORMAT_DEPTH_1_MM, 640, 480, 30},
      {ONI_PIXEL_FORMAT_SHIFT_9_2, 640, 480, 30},     // raw disparity: not deliverable
      {ONI_PIXEL_FORMAT_DEPTH_100_UM, 640, 480, 30},  // same profile as the first: dropped
      {ONI_PIXEL_FORMAT_DEPTH_100_UM, 320, 240, 60},
      {ONI_PIXEL_FORMAT_RGB888, 0, 480, 30},  // no size: dropped
  };
  const StreamModes got = ModesOf(ONI_SENSOR_DEPTH, modes, 5, false);
  ASSERT_EQ(got.profiles.size(), 2u);
  ASSERT_EQ(got.modes.size(), 2u);
  EXPECT_EQ(got.modes[0].mode.pixelFormat, ONI_PIXEL_FORMAT_DEPTH_1_MM);
  EXPECT_EQ(got.profiles[1].width, 320u);
  EXPECT_EQ(got.profiles[1].format, kFormatDepth);
  EXPECT_EQ(got.profiles[1].pitch, 640);
  EXPECT_EQ(got.profiles[1].frameRate, 60.0f);
}

TEST(OpenNi2Modes, ARecordingsModeComesAtHalfSizeToo) {
  const OniVideoMode modes[] = {{ONI_PIXEL_FORMAT_YUYV, 640, 480, 30},
                                {ONI_PIXEL_FORMAT_YUYV, 322, 240, 30}};  // half not 4:2:2
  const StreamModes got = ModesOf(ONI_SENSOR_COLOR, modes, 2, true);
  ASSERT_EQ(got.profiles.size(), 3u);
  EXPECT_EQ(got.profiles[0].width, 640u);
  EXPECT_FALSE(got.modes[0].halved);
  EXPECT_EQ(got.profiles[1].width, 320u);
  EXPECT_EQ(got.profiles[1].height, 240u);
  EXPECT_EQ(got.profiles[1].pitch, 640);
  EXPECT_TRUE(got.modes[1].halved);
  EXPECT_EQ(got.profiles[2].width, 322u);
}

TEST(OpenNi2Modes, GreyShiftPutsTheSensorsBitsAtTheTop) {
  const struct {
    const char* fault;
    int maxValue;
    uint32_t shift;
  } cases[] = {
      {"10 bits not shifted by 6", 1023, 6}, {"12 bits not shifted by 4", 4095, 4},
      {"8 bits not shifted by 8", 255, 8},   {"16 bits shifted", 65535, 0},
      {"an unknown maximum shifted", 0, 0},  {"a negative maximum shifted", -1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(GreyShiftFor(c.maxValue), c.shift) << c.fault;
}

TEST(OpenNi2Modes, FormatsMapToTheRuntimes) {
  struct Case {
    OniPixelFormat from;
    uint32_t to;
  };
  const Case cases[] = {
      {ONI_PIXEL_FORMAT_DEPTH_1_MM, kFormatDepth},  {ONI_PIXEL_FORMAT_DEPTH_100_UM, kFormatDepth},
      {ONI_PIXEL_FORMAT_RGB888, kFormatColorRgb24}, {ONI_PIXEL_FORMAT_YUV422, kFormatColorYuy2},
      {ONI_PIXEL_FORMAT_YUYV, kFormatColorYuy2},    {ONI_PIXEL_FORMAT_GRAY8, kFormatIrGrey8},
      {ONI_PIXEL_FORMAT_GRAY16, kFormatIrGrey16},   {ONI_PIXEL_FORMAT_JPEG, 0}};
  for (const Case& c : cases) EXPECT_EQ(RuntimeFormatOf(c.from), c.to) << c.from;
}

struct CopyCase {
  const char* catches;
  OniPixelFormat format;
  bool halved;
  std::vector<uint8_t> in;  // two rows of 4 pixels
  std::vector<uint8_t> want;
};

std::vector<uint8_t> Depth(std::initializer_list<uint16_t> values) {
  std::vector<uint8_t> out(values.size() * 2);
  size_t i = 0;
  for (uint16_t v : values) std::memcpy(&out[2 * i++], &v, 2);
  return out;
}

TEST(OpenNi2Copy, FramesComeInTheRuntimesUnitsAndSizes) {
  const CopyCase cases[] = {
      {"1 mm depth changed", ONI_PIXEL_FORMAT_DEPTH_1_MM, false, Depth({1, 2, 3, 4, 5, 6, 7, 8}),
       Depth({1, 2, 3, 4, 5, 6, 7, 8})},
      {"100 um not in millimetres, or not rounded", ONI_PIXEL_FORMAT_DEPTH_100_UM, false,
       Depth({12345, 12344, 10, 14, 15, 19, 20, 65535}), Depth({1235, 1234, 1, 1, 2, 2, 2, 6554})},
      {"no reading (0) not kept, or a near reading made 0", ONI_PIXEL_FORMAT_DEPTH_100_UM, false,
       Depth({0, 3, 4, 0, 0, 1, 0, 0}), Depth({0, 1, 1, 0, 0, 1, 0, 0})},
      {"halved depth not every other sample of the first row", ONI_PIXEL_FORMAT_DEPTH_1_MM, true,
       Depth({1, 2, 3, 4, 5, 6, 7, 8}), Depth({1, 3})},
      {"halved 100 um depth not converted", ONI_PIXEL_FORMAT_DEPTH_100_UM, true,
       Depth({10, 20, 30, 40, 50, 60, 70, 80}), Depth({1, 3})},
      {"YUV422 (U Y0 V Y1) not reordered to YUY2",
       ONI_PIXEL_FORMAT_YUV422,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {2, 1, 4, 3, 6, 5, 8, 7, 10, 9, 12, 11, 14, 13, 16, 15}},
      {"YUYV changed",
       ONI_PIXEL_FORMAT_YUYV,
       false,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {"halved YUYV not Y0 U Y2 V of the first row",
       ONI_PIXEL_FORMAT_YUYV,
       true,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {1, 2, 5, 4}},
      {"halved YUV422 not reordered",
       ONI_PIXEL_FORMAT_YUV422,
       true,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {2, 1, 6, 3}},
      {"halved RGB888 not every other pixel",
       ONI_PIXEL_FORMAT_RGB888,
       true,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
       {1, 2, 3, 7, 8, 9}},
  };
  for (const CopyCase& c : cases) {
    const OniVideoMode mode{c.format, 4, 2, 30};
    const StreamModes modes = ModesOf(ONI_SENSOR_DEPTH, &mode, 1, c.halved);
    const size_t index = c.halved ? 1 : 0;
    ASSERT_GT(modes.profiles.size(), index) << c.catches;
    std::vector<uint8_t> in = c.in;
    OniFrame frame{};
    frame.data = in.data();
    frame.dataSize = static_cast<int>(in.size());
    frame.width = 4;
    frame.height = 2;
    frame.stride = static_cast<int>(in.size() / 2);
    std::vector<uint8_t> out(c.want.size());
    ASSERT_TRUE(CopyFrame(frame, modes.modes[index], modes.profiles[index], out.data()))
        << c.catches;
    EXPECT_EQ(out, c.want) << c.catches;
  }
}

// Every 100 um value against the plain formula: rounded, 0 kept, no reading made of a reading.
TEST(OpenNi2Copy, EveryHundredMicrometreValueBecomesItsMillimetres) {
  std::vector<uint16_t> in(65536), out(65536);
  for (uint32_t v = 0; v < 65536; ++v) in[v] = static_cast<uint16_t>(v);
  const OniVideoMode mode{ONI_PIXEL_FORMAT_DEPTH_100_UM, 256, 256, 30};
  const StreamModes modes = ModesOf(ONI_SENSOR_DEPTH, &mode, 1, false);
  OniFrame frame{};
  frame.data = in.data();
  frame.dataSize = 65536 * 2;
  frame.width = 256;
  frame.height = 256;
  frame.stride = 512;
  ASSERT_TRUE(
      CopyFrame(frame, modes.modes[0], modes.profiles[0], reinterpret_cast<uint8_t*>(out.data())));
  for (uint32_t v = 0; v < 65536; ++v) {
    const uint32_t want = v == 0 ? 0 : std::max(1u, (v + 5) / 10);
    ASSERT_EQ(out[v], want) << v;
  }
}

TEST(OpenNi2Copy, AFrameOfAnotherSizeOrCutShortIsRefused) {
  const OniVideoMode mode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 4, 2, 30};
  const StreamModes modes = ModesOf(ONI_SENSOR_DEPTH, &mode, 1, false);
  const kit::StreamProfile& profile = modes.profiles.at(0);
  const ModeChoice& choice = modes.modes.at(0);
  std::vector<uint8_t> in(16), out(16);
  OniFrame frame{};
  frame.data = in.data();
  frame.dataSize = 16;
  frame.width = 4;
  frame.height = 2;
  frame.stride = 8;
  EXPECT_TRUE(CopyFrame(frame, choice, profile, out.data()));
  frame.width = 3;
  EXPECT_FALSE(CopyFrame(frame, choice, profile, out.data())) << "another width";
  frame.width = 4;
  frame.dataSize = 15;
  EXPECT_FALSE(CopyFrame(frame, choice, profile, out.data())) << "data cut short";
  frame.dataSize = 16;
  frame.stride = 6;
  EXPECT_FALSE(CopyFrame(frame, choice, profile, out.data())) << "rows narrower than the frame";
}

}  // namespace
}  // namespace depthscope::openni2
