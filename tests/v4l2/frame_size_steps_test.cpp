// The sizes and intervals offered within a node's ranges (v4l2/frame_size_steps.h), without a
// device: each case names the fault it would catch.
#include "v4l2/frame_size_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depthscope::v4l2 {
namespace {

std::string SizesText(const std::vector<std::pair<uint32_t, uint32_t>>& sizes) {
  std::string out;
  for (const auto& [w, h] : sizes) out += std::to_string(w) + "x" + std::to_string(h) + " ";
  return out;
}

std::string IntervalsText(const std::vector<v4l2_fract>& intervals) {
  std::string out;
  for (const v4l2_fract& t : intervals)
    out += std::to_string(t.numerator) + "/" + std::to_string(t.denominator) + " ";
  return out;
}

TEST(FrameSizeSteps, SizesWithinTheRangeOnItsStepThenItsLargest) {
  struct Case {
    const char* catches;
    uint32_t type;
    v4l2_frmsize_stepwise range;
    const char* want;
  };
  const Case cases[] = {
      {"a size off the step grid offered (424 is not 160 + 16k, 540 not 120 + 8k)",
       V4L2_FRMSIZE_TYPE_STEPWISE,
       {160, 1280, 16, 120, 720, 8},
       "160x120 320x240 640x360 640x480 848x480 1280x720 "},
      {"the largest left out when it is no common size",
       V4L2_FRMSIZE_TYPE_STEPWISE,
       {64, 1000, 4, 48, 700, 4},
       "160x120 320x240 424x240 640x360 640x480 848x480 960x540 1000x700 "},
      {"sizes beyond the range offered",
       V4L2_FRMSIZE_TYPE_STEPWISE,
       {320, 640, 2, 240, 480, 2},
       "320x240 424x240 640x360 640x480 "},
      {"a continuous range held to a step it does not have",
       V4L2_FRMSIZE_TYPE_CONTINUOUS,
       {161, 1921, 0, 121, 1081, 0},
       "320x240 424x240 640x360 640x480 848x480 960x540 1280x720 1280x800 1920x1080 1921x1081 "},
      {"the largest given twice when it is a common size",
       V4L2_FRMSIZE_TYPE_STEPWISE,
       {640, 640, 1, 480, 480, 1},
       "640x480 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizesText(SizesInRange(c.type, c.range)), c.want) << c.catches;
  }
}

TEST(FrameSizeSteps, IntervalsWithinTheRangeOnItsStepThenTheShortest) {
  struct Case {
    const char* catches;
    uint32_t type;
    v4l2_frmival_stepwise range;
    const char* want;
  };
  const Case cases[] = {
      {"a rate off the step grid offered (1/25 s is not 1/60 + k/60)",
       V4L2_FRMIVAL_TYPE_STEPWISE,
       {{1, 60}, {1, 5}, {1, 60}},
       "1/5 1/6 1/10 1/15 1/30 1/60 "},
      {"the fastest rate left out when it is no common rate",
       V4L2_FRMIVAL_TYPE_CONTINUOUS,
       {{1, 45}, {1, 2}, {0, 1}},
       "1/5 1/6 1/10 1/15 1/25 1/30 1/45 "},
      {"rates beyond the range offered",
       V4L2_FRMIVAL_TYPE_STEPWISE,
       {{1, 30}, {1, 15}, {1, 30}},
       "1/15 1/30 "},
      {"a step of zero divided by", V4L2_FRMIVAL_TYPE_STEPWISE, {{1, 30}, {1, 15}, {0, 1}}, ""},
      {"intervals given in other units than 1 s misread",
       V4L2_FRMIVAL_TYPE_STEPWISE,
       {{100, 3000}, {200, 1000}, {100, 3000}},
       "1/5 1/6 1/10 1/15 1/30 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IntervalsText(IntervalsInRange(c.type, c.range)), c.want) << c.catches;
  }
}

}  // namespace
}  // namespace depthscope::v4l2
