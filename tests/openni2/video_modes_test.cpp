// OpenNI2's modes as profiles and its frames copied into ours, without OpenNI2's run time.
#include "openni2/video_modes.h"

#include <gtest/gtest.h>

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
  const StreamModes got = ModesOf(ONI_SENSOR_DEPTH, modes, 5);
  ASSERT_EQ(got.profiles.size(), 2u);
  ASSERT_EQ(got.modes.size(), 2u);
  EXPECT_EQ(got.modes[0].pixelFormat, ONI_PIXEL_FORMAT_DEPTH_1_MM);
  EXPECT_EQ(got.profiles[1].width, 320u);
  EXPECT_EQ(got.profiles[1].format, kFormatDepth);
  EXPECT_EQ(got.profiles[1].pitch, 640);
  EXPECT_EQ(got.profiles[1].frameRate, 60.0f);
}

TEST(OpenNi2Modes, FormatsMapToTheRuntimes) {
  struct Case {
    OniPixelFormat from;
    uint32_t to;
  };
  const Case cases[] = {{ONI_PIXEL_FORMAT_DEPTH_1_MM, kFormatDepth},
                        {ONI_PIXEL_FORMAT_DEPTH_100_UM, kFormatDepth},
                        {ONI_PIXEL_FORMAT_RGB888, kit::kFormatColorRgb24},
                        {ONI_PIXEL_FORMAT_YUV422, kit::kFormatColorYuy2},
                        {ONI_PIXEL_FORMAT_YUYV, kit::kFormatColorYuy2},
                        {ONI_PIXEL_FORMAT_GRAY16, 0},
                        {ONI_PIXEL_FORMAT_JPEG, 0}};
  for (const Case& c : cases) EXPECT_EQ(RuntimeFormatOf(c.from), c.to) << c.from;
}

struct CopyCase {
  const char* catches;
  OniPixelFormat format;
  std::vector<uint8_t> in;  // one row of 2 pixels
  std::vector<uint8_t> want;
};

std::vector<uint8_t> Depth(uint16_t a, uint16_t b) {
  std::vector<uint8_t> out(4);
  std::memcpy(&out[0], &a, 2);
  std::memcpy(&out[2], &b, 2);
  return out;
}

TEST(OpenNi2Copy, FramesComeInTheRuntimesUnits) {
  const CopyCase cases[] = {
      {"1 mm depth changed", ONI_PIXEL_FORMAT_DEPTH_1_MM, Depth(1234, 0), Depth(1234, 0)},
      {"100 um not in millimetres, or not rounded", ONI_PIXEL_FORMAT_DEPTH_100_UM,
       Depth(12345, 12344), Depth(1235, 1234)},
      {"no reading (0) not kept, or a near reading made 0", ONI_PIXEL_FORMAT_DEPTH_100_UM,
       Depth(0, 3), Depth(0, 1)},
      {"YUV422 (U Y0 V Y1) not reordered to YUY2",
       ONI_PIXEL_FORMAT_YUV422,
       {1, 2, 3, 4},
       {2, 1, 4, 3}},
      {"YUYV changed", ONI_PIXEL_FORMAT_YUYV, {1, 2, 3, 4}, {1, 2, 3, 4}},
  };
  for (const CopyCase& c : cases) {
    OniVideoMode mode{c.format, 2, 1, 30};
    const StreamModes modes = ModesOf(ONI_SENSOR_DEPTH, &mode, 1);
    ASSERT_EQ(modes.profiles.size(), 1u) << c.catches;
    std::vector<uint8_t> in = c.in;
    OniFrame frame{};
    frame.data = in.data();
    frame.dataSize = static_cast<int>(in.size());
    frame.width = 2;
    frame.height = 1;
    frame.stride = 4;
    std::vector<uint8_t> out(4);
    ASSERT_TRUE(CopyFrame(frame, mode, modes.profiles[0], out.data())) << c.catches;
    EXPECT_EQ(out, c.want) << c.catches;
  }
}

TEST(OpenNi2Copy, AFrameOfAnotherSizeOrCutShortIsRefused) {
  OniVideoMode mode{ONI_PIXEL_FORMAT_DEPTH_1_MM, 4, 2, 30};
  const kit::StreamProfile profile = ModesOf(ONI_SENSOR_DEPTH, &mode, 1).profiles.at(0);
  std::vector<uint8_t> in(16), out(16);
  OniFrame frame{};
  frame.data = in.data();
  frame.dataSize = 16;
  frame.width = 4;
  frame.height = 2;
  frame.stride = 8;
  EXPECT_TRUE(CopyFrame(frame, mode, profile, out.data()));
  frame.width = 3;
  EXPECT_FALSE(CopyFrame(frame, mode, profile, out.data())) << "another width";
  frame.width = 4;
  frame.dataSize = 15;
  EXPECT_FALSE(CopyFrame(frame, mode, profile, out.data())) << "data cut short";
  frame.dataSize = 16;
  frame.stride = 6;
  EXPECT_FALSE(CopyFrame(frame, mode, profile, out.data())) << "rows narrower than the frame";
}

}  // namespace
}  // namespace depthscope::openni2
