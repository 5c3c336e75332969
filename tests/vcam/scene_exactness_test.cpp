// The vectorised scene against the one-pixel-at-a-time renderer it replaced: the same bytes at
// many moments (the ball and the boxes at many places and distances), at the viewer's sizes
// and at odd ones, with padded rows, on every instruction set this machine can run.
#include <hwy/highway.h>
#include <hwy/tests/hwy_gtest.h>

#include <cstdint>
#include <vector>

#include "scene_reference.h"
#include "vcam/scene.h"

namespace depthscope::vcam {
namespace {

class SceneExactnessTest : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(SceneExactnessTest);

struct Size {
  uint32_t width, height;
  size_t paddingBytes;
};
// The profiles' sizes, and odd widths whose ball rows end between whole vectors.
constexpr Size kSizes[] = {{640, 480, 0}, {320, 240, 6}, {333, 171, 2}, {57, 41, 0}};

// Moments over a minute, a little over the slowest motion's half period apart.
double Moment(int k) {
  return 0.37 * k + 0.011 * (k % 7);
}

TEST_P(SceneExactnessTest, DepthMatchesThePixelByPixelRendererAtManyMoments) {
  for (const Size& s : kSizes) {
    const size_t pitch = size_t{s.width} * 2 + s.paddingBytes;
    for (int k = 0; k < 160; ++k) {
      std::vector<uint16_t> expected(pitch / 2 * s.height + 1, 0xBEEF);
      std::vector<uint16_t> actual = expected;
      reference::RenderSceneDepth(Moment(k), false, s.width, s.height, expected.data(), pitch);
      RenderSceneDepth(Moment(k), false, s.width, s.height, actual.data(), pitch);
      ASSERT_EQ(actual, expected) << "a depth sample differs (the ball's distance or rounding, "
                                     "or a span's fill) at "
                                  << s.width << "x" << s.height << ", t = " << Moment(k);
    }
  }
}

TEST_P(SceneExactnessTest, ColourMatchesThePixelByPixelRendererAtManyMoments) {
  for (const Size& s : kSizes) {
    const size_t pitch = size_t{s.width} * 4 + s.paddingBytes;
    for (int k = 0; k < 160; ++k) {
      std::vector<uint8_t> expected(pitch * s.height + 4, 0x5A);
      std::vector<uint8_t> actual = expected;
      reference::RenderSceneColourBgra(Moment(k), false, s.width, s.height, expected.data(), pitch);
      RenderSceneColourBgra(Moment(k), false, s.width, s.height, actual.data(), pitch);
      ASSERT_EQ(actual, expected) << "a colour byte differs (the ball's shading, or a span's "
                                     "fill) at "
                                  << s.width << "x" << s.height << ", t = " << Moment(k);
    }
  }
}

TEST_P(SceneExactnessTest, StaticSceneMatchesThePixelByPixelRenderer) {
  std::vector<uint16_t> expectedDepth(320 * 240), actualDepth(320 * 240);
  reference::RenderSceneDepth(0, true, 320, 240, expectedDepth.data(), 640);
  RenderSceneDepth(0, true, 320, 240, actualDepth.data(), 640);
  EXPECT_EQ(actualDepth, expectedDepth) << "the still scene's depth changed";
  std::vector<uint8_t> expectedColour(640 * 480 * 4), actualColour(640 * 480 * 4);
  reference::RenderSceneColourBgra(0, true, 640, 480, expectedColour.data(), 640 * 4);
  RenderSceneColourBgra(0, true, 640, 480, actualColour.data(), 640 * 4);
  EXPECT_EQ(actualColour, expectedColour) << "the still scene's colour changed";
}

}  // namespace
}  // namespace depthscope::vcam
