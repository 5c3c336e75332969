// The point kernels: known geometry on the reference, and the vector versions equal to it bit
// for bit on every instruction set this machine can run.
#include <hwy/highway.h>
#include <hwy/tests/hwy_gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/depth_points.h"

namespace depthscope::imaging {
namespace {

const PinholeLens kPlainLens{64, 48, 52.5f, 50.0f, 31.5f, 23.5f, {}};
// A wide lens with strong radial and some tangential distortion.
const PinholeLens kDistortedLens{
    64, 48, 58.0f, 57.0f, 33.2f, 24.1f, {-0.26f, 0.1f, 0.0012f, -0.0008f, -0.02f}};

struct DepthFrame {
  uint32_t width, height;
  size_t pitch;
  std::vector<uint8_t> bytes;
};

// Samples over the whole 16-bit range, `noReading` of them 0, rows padded with junk.
DepthFrame RandomDepth(uint32_t width, uint32_t height, double noReading, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(1, 65535);
  std::bernoulli_distribution hole(noReading);
  DepthFrame f{width, height, size_t{width} * 2 + 6, {}};
  f.bytes.assign(f.pitch * height, 0xA5);
  for (uint32_t v = 0; v < height; ++v) {
    for (uint32_t u = 0; u < width; ++u) {
      const uint16_t s = hole(random) ? 0 : static_cast<uint16_t>(sample(random));
      std::memcpy(&f.bytes[v * f.pitch + 2 * u], &s, 2);
    }
  }
  return f;
}

class DepthPointsTest : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(DepthPointsTest);

TEST_P(DepthPointsTest, PointsEqualTheReferenceForEveryLensSizeAndHoleDensity) {
  struct Case {
    const char* fault;
    uint32_t width, height;
    double noReading;
    bool distorted;
  };
  const Case cases[] = {
      {"a frame without holes takes the whole-vector path wrongly", 64, 48, 0.0, false},
      {"squeezing out holes misplaces points", 64, 48, 0.3, false},
      {"sparse readings lost or duplicated", 64, 48, 0.97, false},
      {"a frame of no readings writes points", 64, 48, 1.0, false},
      {"the per-pixel rays of a distorted lens misread", 64, 48, 0.3, true},
      {"the row tail (odd width) mishandled", 37, 5, 0.4, false},
      {"the row tail of a distorted lens mishandled", 37, 5, 0.4, true},
      {"a row narrower than a vector mishandled", 3, 7, 0.2, false},
  };
  for (const Case& c : cases) {
    PinholeLens lens = c.distorted ? kDistortedLens : kPlainLens;
    lens.width = c.width;
    lens.height = c.height;
    const RayTable rays(lens);
    ASSERT_EQ(rays.Separable(), !c.distorted) << c.fault;
    const DepthFrame f = RandomDepth(c.width, c.height, c.noReading, 7u + c.width);
    const size_t capacity = 3 * size_t{c.width} * c.height;
    std::vector<float> expected(capacity + 3, -7.0f), actual(capacity + 3, -7.0f);
    const size_t slow =
        reference::DepthToPoints(rays, f.bytes.data(), f.pitch, 0.0002f, expected.data());
    const size_t fast = DepthToPoints(rays, f.bytes.data(), f.pitch, 0.0002f, actual.data());
    ASSERT_EQ(fast, slow) << c.fault;
    EXPECT_EQ(std::memcmp(expected.data(), actual.data(), 3 * slow * sizeof(float)), 0) << c.fault;
    EXPECT_EQ(actual[capacity], -7.0f) << c.fault << ": wrote past the room for every pixel";
  }
}

TEST_P(DepthPointsTest, ColoursEqualTheReferenceInFrontBehindAndBesideThePicture) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
  std::vector<float> points;
  for (int i = 0; i < 1003; ++i) {  // odd: a tail after the whole vectors
    points.push_back(spread(random));
    points.push_back(spread(random));
    points.push_back(spread(random));  // some behind the camera
  }
  std::vector<uint32_t> picture(64 * 48);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = 0xFF000000u | static_cast<uint32_t>(i);
  RigidTransform moved;
  moved.rotation = {0.999848f, 0.0f, 0.0174524f, 0.0f, 1.0f, 0.0f, -0.0174524f, 0.0f, 0.999848f};
  moved.translation = {0.025f, -0.001f, 0.004f};
  for (const PinholeLens& lens : {kPlainLens, kDistortedLens}) {
    std::vector<uint32_t> expected(points.size() / 3), actual(points.size() / 3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(picture.data());
    reference::ColourOfPoints(points.data(), expected.size(), moved, lens, bytes, 64 * 4,
                              expected.data());
    ColourOfPoints(points.data(), actual.size(), moved, lens, bytes, 64 * 4, actual.data());
    EXPECT_EQ(expected, actual);
    size_t seen = 0;
    for (uint32_t c : expected) seen += c != 0;
    EXPECT_GT(seen, 20u) << "too few points land on the picture for the case to test anything";
    EXPECT_LT(seen, expected.size()) << "no point falls outside the picture";
  }
}

TEST(DepthPoints, KnownPointsOfAPlainLens) {
  // Samples at the principal point, one focal length right and one down, and a hole.
  const PinholeLens lens{4, 3, 2.0f, 1.0f, 1.0f, 1.0f, {}};
  const RayTable rays(lens);
  std::vector<uint16_t> depth(12, 0);
  depth[1 * 4 + 1] = 1000;  // (1, 1): the principal point
  depth[1 * 4 + 3] = 500;   // (3, 1): one focal length (2 px) right
  depth[2 * 4 + 1] = 2000;  // (1, 2): one focal length (1 px) down
  std::vector<float> points(36, 0.0f);
  const size_t n = reference::DepthToPoints(rays, reinterpret_cast<const uint8_t*>(depth.data()), 8,
                                            0.001f, points.data());
  ASSERT_EQ(n, 3u) << "holes were not left out";
  const float expected[] = {0, 0, 1.0f, 0.5f, 0, 0.5f, 0, 2.0f, 2.0f};
  for (int i = 0; i < 9; ++i)
    EXPECT_FLOAT_EQ(points[i], expected[i]) << "coordinate " << i << " (row-major order, x right, "
                                            << "y down, z forward)";
}

TEST(DepthPoints, RaysOfADistortedLensProjectBackOntoTheirPixels) {
  // The distortion undone by the table and applied again by the projection gives the pixel.
  const RayTable rays(kDistortedLens);
  ASSERT_FALSE(rays.Separable());
  std::vector<uint16_t> depth(64 * 48, 1500);
  std::vector<float> points(3 * depth.size());
  const size_t n = DepthToPoints(rays, reinterpret_cast<const uint8_t*>(depth.data()), 128, 0.001f,
                                 points.data());
  ASSERT_EQ(n, depth.size());
  std::vector<uint32_t> picture(depth.size());
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint32_t>(i) + 1;
  std::vector<uint32_t> colours(n);
  ColourOfPoints(points.data(), n, RigidTransform{}, kDistortedLens,
                 reinterpret_cast<const uint8_t*>(picture.data()), 64 * 4, colours.data());
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(colours[i], i + 1) << "pixel " << i % 64 << "," << i / 64
                                 << " does not project back onto itself";
  }
}

TEST(DepthPoints, NoTableForALensWithoutSizeOrFocalLength) {
  EXPECT_EQ(RayTable(PinholeLens{0, 48, 50, 50, 0, 0, {}}).Width(), 0u);
  EXPECT_EQ(RayTable(PinholeLens{64, 48, 0, 50, 0, 0, {}}).Width(), 0u);
  EXPECT_EQ(RayTable(PinholeLens{64, 48, 50, -1, 0, 0, {}}).Width(), 0u);
}

}  // namespace
}  // namespace depthscope::imaging
