// The V4L2 pixel formats as profiles and frames, without a device: each format's frame turned
// into the kit's, refused when short, and which profiles a node's formats give.
#include "v4l2/pixel_formats.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <cstdlib>
#include <vector>

#include "provider_kit/frame_formats.h"

namespace depthscope::v4l2 {
namespace {

NodeMode ModeOf(uint32_t fourcc, uint32_t width, uint32_t height, bool halved = false) {
  NodeMode mode;
  mode.fourcc = fourcc;
  mode.width = width;
  mode.height = height;
  mode.halved = halved;
  return mode;
}

kit::StreamProfile ProfileOf(const NodeMode& mode) {
  StreamModes modes;
  AddMode(modes, ModeOf(mode.fourcc, mode.width, mode.height));
  return modes.profiles.at(mode.halved ? 1 : 0);
}

// Copies `frame` of `mode` (rows `bytesPerLine` apart) into a frame of its profile.
bool CopyOf(const NodeMode& mode, const std::vector<uint8_t>& frame, uint32_t bytesPerLine,
            std::vector<uint8_t>* out) {
  const kit::StreamProfile profile = ProfileOf(mode);
  out->assign(static_cast<size_t>(profile.pitch) * profile.height, 0);
  FrameCopier copier;
  copier.Prepare(mode);
  return copier.Copy(mode, frame.data(), frame.size(), bytesPerLine, profile, out->data());
}

// Each format's frame in the kit's format; the colours of YUV are BT.601's published ones
// (limited range: Y 16 black, Y 235 white; red is Y 81, Cb 90, Cr 240).
TEST(V4l2Frames, EachFormatGivesTheKitsFrame) {
  struct Case {
    const char* catches;
    NodeMode mode;
    uint32_t bytesPerLine;
    std::vector<uint8_t> frame;
    std::vector<uint8_t> want;
    int tolerance;
  };
  const Case cases[] = {
      {"Z16 rows not taken bytesperline apart",
       ModeOf(V4L2_PIX_FMT_Z16, 2, 2),
       6,
       {1, 0, 2, 0, 0xEE, 0xEE, 3, 0, 4, 0, 0xEE, 0xEE},
       {1, 0, 2, 0, 3, 0, 4, 0},
       0},
      {"UYVY not reordered to YUY2",
       ModeOf(V4L2_PIX_FMT_UYVY, 2, 1),
       4,
       {10, 20, 30, 40},
       {20, 10, 40, 30},
       0},
      {"RGB3 not given as RGB24",
       ModeOf(V4L2_PIX_FMT_RGB24, 2, 1),
       6,
       {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4, 5, 6},
       0},
      {"BGR3 not given as BGRA",
       ModeOf(V4L2_PIX_FMT_BGR24, 2, 1),
       6,
       {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 255, 4, 5, 6, 255},
       0},
      {"NV12 black and white wrong",
       ModeOf(V4L2_PIX_FMT_NV12, 2, 2),
       2,
       {16, 235, 16, 235, 128, 128},
       {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255},
       2},
      {"NV12 chroma misplaced (red)",
       ModeOf(V4L2_PIX_FMT_NV12, 2, 2),
       2,
       {81, 81, 81, 81, 90, 240},
       {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255},
       3},
      {"a half not sampled at (2x, 2y)",
       ModeOf(V4L2_PIX_FMT_Z16, 4, 2, true),
       8,
       {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0},
       {1, 0, 3, 0},
       0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out;
    ASSERT_TRUE(CopyOf(c.mode, c.frame, c.bytesPerLine, &out)) << c.catches;
    ASSERT_EQ(out.size(), c.want.size()) << c.catches;
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_LE(std::abs(out[i] - c.want[i]), c.tolerance) << c.catches << ", byte " << i;
  }
}

// A frame shorter than its rows is dropped, never read past its end.
TEST(V4l2Frames, AShortFrameIsRefused) {
  struct Case {
    const char* catches;
    NodeMode mode;
    uint32_t bytesPerLine;
    size_t bytes;  // one short of the whole frame
  };
  const Case cases[] = {
      {"a short Z16 frame read", ModeOf(V4L2_PIX_FMT_Z16, 4, 4), 8, 31},
      {"a short YUYV frame read", ModeOf(V4L2_PIX_FMT_YUYV, 4, 4), 8, 31},
      {"a short UYVY frame read", ModeOf(V4L2_PIX_FMT_UYVY, 4, 4), 8, 31},
      {"a short BGR3 frame read", ModeOf(V4L2_PIX_FMT_BGR24, 4, 4), 12, 47},
      {"NV12 without its whole chroma plane read", ModeOf(V4L2_PIX_FMT_NV12, 4, 4), 4, 23},
      {"rows narrower than the frame read", ModeOf(V4L2_PIX_FMT_Z16, 4, 4), 6, 64},
      {"bytes that are no JPEG decoded", ModeOf(V4L2_PIX_FMT_MJPEG, 4, 4), 0, 64},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> frame(c.bytes, 0x55), out;
    EXPECT_FALSE(CopyOf(c.mode, frame, c.bytesPerLine, &out)) << c.catches;
  }
}

TEST(V4l2Profiles, EachModeIsOfferedWithItsHalfAndTheFirstFormatWins) {
  StreamModes modes;
  NodeMode yuyv = ModeOf(V4L2_PIX_FMT_YUYV, 640, 480);
  NodeMode uyvy = ModeOf(V4L2_PIX_FMT_UYVY, 640, 480);
  NodeMode odd = ModeOf(V4L2_PIX_FMT_Z16, 1, 1);
  AddMode(modes, yuyv);
  AddMode(modes, uyvy);  // the same profiles: YUYV's kept
  AddMode(modes, odd);   // no half of a single sample
  ASSERT_EQ(modes.profiles.size(), 3u);
  EXPECT_EQ(modes.profiles[0].format, kFormatColorYuy2);
  EXPECT_EQ(modes.profiles[1].width, 320u);
  EXPECT_EQ(modes.profiles[1].frameRate, 30.0f);
  EXPECT_TRUE(modes.modes[1].halved);
  EXPECT_EQ(modes.modes[1].fourcc, static_cast<uint32_t>(V4L2_PIX_FMT_YUYV));
  EXPECT_EQ(modes.profiles[2].format, kFormatDepth);
  // Infrared as grey (Y8I: its left image, one byte); Y16 never as depth.
  EXPECT_EQ(RuntimeFormatOf(V4L2_PIX_FMT_GREY), kFormatIrGrey8);
  EXPECT_EQ(RuntimeFormatOf(V4L2_PIX_FMT_Y8I), kFormatIrGrey8);
  EXPECT_EQ(RuntimeFormatOf(V4L2_PIX_FMT_Y16), kFormatIrGrey16);
  // Unknown formats are not offered.
  EXPECT_EQ(RuntimeFormatOf(V4L2_PIX_FMT_Y16_BE), 0u);
}

}  // namespace
}  // namespace depthscope::v4l2
