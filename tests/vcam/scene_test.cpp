#include "vcam/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace depthscope::vcam {
namespace {

constexpr uint32_t kW = 320, kH = 240;
constexpr size_t kPitch = 704;  // padded: the scene must honour the pitch

std::vector<uint16_t> Depth(double t, bool staticScene) {
  std::vector<uint16_t> buf(kPitch / 2 * kH, 0xBEEF);
  RenderSceneDepth(t, staticScene, kW, kH, buf.data(), kPitch);
  return buf;
}

std::vector<uint8_t> Colour(double t, bool staticScene, uint32_t w = 640, uint32_t h = 480) {
  std::vector<uint8_t> buf(size_t{w} * 4 * h);
  RenderSceneColourBgra(t, staticScene, w, h, buf.data(), w * 4);
  return buf;
}

TEST(SceneTest, StaticSceneIsTheSameFrameAtEveryTime) {
  EXPECT_EQ(Depth(1.0, true), Depth(1234.5, true));
  EXPECT_EQ(Colour(1.0, true), Colour(1234.5, true));
}

TEST(SceneTest, MovingSceneIsAFunctionOfTimeThatChanges) {
  EXPECT_EQ(Depth(3.25, false), Depth(3.25, false));
  EXPECT_NE(Depth(3.25, false), Depth(4.25, false));
  EXPECT_NE(Colour(3.25, false), Colour(4.25, false));
}

// Cameras side by side: device 0 must stay the scene as it always was (the pixel-exact tests
// and the golden console lines rest on it), a later device must differ from it.
TEST(SceneTest, DeviceZeroShowsTheSceneItselfALaterDeviceALaterMoment) {
  for (const bool still : {false, true}) {
    const SceneMoment zero = DeviceMoment(0, 3.25, still);
    EXPECT_EQ(zero.seconds, 3.25) << "device 0's time moved, still " << still;
    EXPECT_EQ(zero.staticScene, still) << "device 0's stillness changed";
  }
  const SceneMoment second = DeviceMoment(1, 3.25, false);
  EXPECT_EQ(Depth(second.seconds, second.staticScene), Depth(3.25 + kDeviceLagSeconds, false));
  const SceneMoment secondStill = DeviceMoment(1, 3.25, true);
  const SceneMoment secondStillLater = DeviceMoment(1, 99.0, true);
  EXPECT_EQ(Colour(secondStill.seconds, secondStill.staticScene),
            Colour(secondStillLater.seconds, secondStillLater.staticScene))
      << "a later device of a static scene moves";
  EXPECT_NE(Colour(secondStill.seconds, secondStill.staticScene), Colour(0.0, true))
      << "the second device of a static scene looks like the first";
  const SceneMoment third = DeviceMoment(2, 3.25, true);
  EXPECT_NE(Depth(third.seconds, third.staticScene),
            Depth(secondStill.seconds, secondStill.staticScene))
      << "the third device looks like the second";
}

TEST(SceneTest, DepthShowsARoomWithNearObjectsAndHoles) {
  for (double t : {0.0, 1.7, 5.3, 11.0, 20.4}) {
    const std::vector<uint16_t> d = Depth(t, false);
    size_t holes = 0, near = 0, wall = 0;
    for (uint32_t v = 0; v < kH; ++v) {
      for (uint32_t u = 0; u < kW; ++u) {
        const uint16_t mm = d[v * kPitch / 2 + u];
        EXPECT_LT(mm, 4000) << "beyond the back wall at " << u << "," << v;
        holes += mm == 0;
        near += mm >= 600 && mm <= 2500;
        wall += mm >= 3400 && mm <= 3600;
      }
      for (size_t u = kW; u < kPitch / 2; ++u)
        ASSERT_EQ(d[v * kPitch / 2 + u], 0xBEEF) << "padding";
    }
    EXPECT_GT(holes, 100u) << t;
    EXPECT_GT(near, 2000u) << t;
    EXPECT_GT(wall, 10000u) << t;
  }
}

TEST(SceneTest, ColourIsOpaqueAndHasFlatBlocks) {
  const std::vector<uint8_t> c = Colour(0.0, true);
  for (size_t i = 3; i < c.size(); i += 4) ASSERT_EQ(c[i], 255);
  // Some 16x16 block somewhere is perfectly flat and strongly coloured (a box face).
  bool found = false;
  for (uint32_t v = 0; v + 16 < 480 && !found; v += 8) {
    for (uint32_t u = 0; u + 16 < 640 && !found; u += 8) {
      const uint8_t* p0 = &c[(v * 640 + u) * 4];
      if (std::max({p0[0], p0[1], p0[2]}) - std::min({p0[0], p0[1], p0[2]}) < 100) continue;
      bool flat = true;
      for (uint32_t y = 0; y < 16 && flat; ++y)
        for (uint32_t x = 0; x < 16 && flat; ++x)
          flat = std::memcmp(p0, &c[((v + y) * 640 + u + x) * 4], 4) == 0;
      found = flat;
    }
  }
  EXPECT_TRUE(found);
}

TEST(SceneTest, DepthAndColourAgreeAtOneMoment) {
  // Where depth sees a near object, colour does not show the back wall's grey.
  const double t = 8.0;
  const std::vector<uint16_t> d = Depth(t, false);
  const std::vector<uint8_t> c = Colour(t, false, kW, kH);
  size_t checked = 0;
  for (uint32_t v = 0; v < kH; v += 4) {
    for (uint32_t u = 0; u < kW; u += 4) {
      const uint16_t mm = d[v * kPitch / 2 + u];
      if (mm < 600 || mm > 2500) continue;
      const uint8_t* p = &c[(v * kW + u) * 4];
      const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      EXPECT_GT(spread, 40) << u << "," << v;
      ++checked;
    }
  }
  EXPECT_GT(checked, 50u);
}

TEST(SceneTest, NullOutputAndEmptySizesWriteNothing) {
  RenderSceneDepth(0, true, 320, 240, nullptr, 640);
  RenderSceneColourBgra(0, true, 640, 480, nullptr, 2560);
  uint16_t d = 7;
  RenderSceneDepth(0, true, 0, 0, &d, 0);
  EXPECT_EQ(d, 7);
}

}  // namespace
}  // namespace depthscope::vcam
