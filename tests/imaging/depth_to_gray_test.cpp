// depthToGray: the documented cases, and the fast version against the reference over every
// sample value under many frame extremes, on every instruction set this machine can run.
#include <hwy/highway.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "imaging/gray_paths.h"
#include "imaging/image_ops.h"

namespace depthscope::imaging {
namespace {

using Samples = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// The normalised value is strictly increasing in the sample, which is what lets the fast
// version find a frame's extremes on raw samples.
TEST(NormaliseSample, StrictlyIncreasingOverEverySample) {
  for (uint32_t sample = 1; sample <= 65535; ++sample) {
    ASSERT_LT(reference::NormaliseSample(static_cast<uint16_t>(sample - 1)),
              reference::NormaliseSample(static_cast<uint16_t>(sample)))
        << "sample " << sample;
  }
  EXPECT_EQ(reference::NormaliseSample(0), 0.0f);
  EXPECT_EQ(reference::NormaliseSample(65535), 1.0f);
}

using DepthToGrayFn = void (*)(uint8_t*, const uint16_t*, int32_t, int32_t, bool);

struct Implementation {
  const char* name;
  DepthToGrayFn run;
};
template <detail::GrayPath kPath>
void MapVia(uint8_t* output, const uint16_t* input, int32_t width, int32_t height, bool invert) {
  detail::depthToGrayVia(kPath, output, input, width, height, invert);
}
// The fast version and each of its paths, whatever it would choose for the frame.
const Implementation kFastImplementations[] = {
    {"fast", &depthToGray},
    {"each sample", &MapVia<detail::GrayPath::kEachSample>},
    {"table of each value", &MapVia<detail::GrayPath::kTableEachValue>},
    {"table from thresholds", &MapVia<detail::GrayPath::kTableThresholds>},
};
const Implementation kImplementations[] = {
    {"reference", &reference::depthToGray},
    kFastImplementations[0],
    kFastImplementations[1],
    kFastImplementations[2],
    kFastImplementations[3],
};

// Runs under every compiled instruction set the processor supports, so the fast version's
// dispatch picks each of them in turn.
class DepthToGrayTest : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(DepthToGrayTest);

struct KnownCase {
  const char* fault;  // what a failure of this case points at
  Samples samples;
  bool invert;
  Bytes expected;
};

TEST_P(DepthToGrayTest, KnownFrames) {
  const KnownCase cases[] = {
      {"wrap of the 0..1000 ramp modulo 256", {0, 1000, 2000}, true, {255, 60, 23}},
      {"largest sample must reach 1000 -> 232 -> 23", {0, 65535}, true, {255, 23}},
      {"square-root curve", {0, 16384, 32768, 65535}, true, {255, 11, 60, 23}},
      {"inversion applied when not asked", {0, 16384, 32768, 65535}, false, {0, 244, 195, 232}},
      {"range 0 must not divide (inverted)", Samples(7, 500), true, Bytes(7, 255)},
      {"range 0 must not divide (not inverted)", Samples(7, 500), false, Bytes(7, 0)},
      {"single sample is range 0", {65535}, true, {255}},
      {"order of samples must not matter", {2000, 0, 1000}, true, {23, 255, 60}},
  };
  for (const Implementation& impl : kImplementations) {
    for (const KnownCase& c : cases) {
      Bytes out(c.samples.size(), 0x5A);
      impl.run(out.data(), c.samples.data(), static_cast<int32_t>(c.samples.size()), 1, c.invert);
      EXPECT_EQ(out, c.expected) << impl.name << ": " << c.fault;
    }
  }
}

// Checked before any dispatch, so once is enough.
TEST(DepthToGray, WritesNothingWithoutPixelsOrPointers) {
  const Samples samples = {1, 2, 3, 4};
  struct Case {
    const char* fault;
    bool nullOutput;
    bool nullInput;
    int32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {"null output dereferenced", true, false, 2, 2},
      {"null input read", false, true, 2, 2},
      {"zero width still wrote", false, false, 0, 2},
      {"zero height still wrote", false, false, 2, 0},
      {"negative size taken as huge", false, false, -2, 2},
      {"two negatives multiplied to a positive count", false, false, -2, -2},
  };
  for (const Implementation& impl : kImplementations) {
    for (const Case& c : cases) {
      Bytes out(samples.size(), 0x5A);
      impl.run(c.nullOutput ? nullptr : out.data(), c.nullInput ? nullptr : samples.data(), c.width,
               c.height, true);
      EXPECT_EQ(out, Bytes(samples.size(), 0x5A)) << impl.name << ": " << c.fault;
    }
  }
}

// Every sample value from lo to hi in one frame, shaped with an odd width, mapped by both
// versions with and without inversion.
void ExpectSameOverRange(uint16_t lo, uint16_t hi) {
  const size_t count = static_cast<size_t>(hi) - lo + 1;
  Samples samples(count);
  std::iota(samples.begin(), samples.end(), lo);
  // Reverse half of it so that extremes are not only at the ends.
  std::reverse(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(count / 2));
  for (bool invert : {true, false}) {
    Bytes expected(count, 0x5A);
    reference::depthToGray(expected.data(), samples.data(), static_cast<int32_t>(count), 1, invert);
    for (const Implementation& impl : kFastImplementations) {
      Bytes actual(count, 0xA5);
      impl.run(actual.data(), samples.data(), static_cast<int32_t>(count), 1, invert);
      const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
      if (mismatch.first != expected.end()) {
        const size_t at = static_cast<size_t>(mismatch.first - expected.begin());
        ADD_FAILURE() << impl.name << ", extremes " << lo << ".." << hi << " invert " << invert
                      << ": sample " << samples[at] << " gives " << int{*mismatch.second}
                      << ", reference " << int{*mismatch.first};
        return;
      }
    }
  }
}

TEST_P(DepthToGrayTest, FastMatchesReferenceOnEverySampleUnderManyExtremes) {
  struct Extremes {
    uint16_t lo, hi;
  };
  std::vector<Extremes> extremes = {
      {0, 65535},  // every sample value
      {0, 1},
      {65534, 65535},
      {32767, 32768},
      {0, 2},
      {1, 65535},
      {0, 65534},
      {1, 65534},
      {500, 4500},
      {0, 1000},
      {12345, 12346},
      // Pairs under which some sample's quotient lands within a few ulps of a float rounding
      // tie, so the fast version takes its exact-division path.
      {3864, 57089},
      {13241, 44388},
      {925, 56819},
      {2375, 45165},
      {4449, 58710},
      {1181, 63091},
      {2679, 44848},
      {14292, 62058},
      {15017, 64096},
      {6215, 50695},
  };
  std::mt19937 random(20240607);
  for (int k = 0; k < 40; ++k) {
    auto a = static_cast<uint16_t>(random());
    auto b = static_cast<uint16_t>(random());
    extremes.push_back({std::min(a, b), std::max(a, b)});
  }
  for (int k = 0; k < 40; ++k) {  // adjacent and near-adjacent values all over the scale
    const auto a = static_cast<uint16_t>(random() % 65530);
    extremes.push_back({a, static_cast<uint16_t>(a + 1 + random() % 4)});
  }
  for (uint32_t v : {0u, 1u, 777u, 32768u, 65535u}) {  // a single value
    extremes.push_back({static_cast<uint16_t>(v), static_cast<uint16_t>(v)});
  }
  for (const Extremes& e : extremes) {
    ExpectSameOverRange(e.lo, e.hi);
  }
}

// The per-sample estimate's first step, in float arithmetic only, must round every sample as
// the reference does in double: a sample off by one float ulp moves its ramp by a fraction of
// a level, which the frame tests above catch only where that crosses a step.
TEST_P(DepthToGrayTest, EstimateNormalisesEverySampleAsTheReference) {
  Samples samples(65536);
  std::iota(samples.begin(), samples.end(), uint16_t{0});
  std::vector<float> normalised(samples.size(), -1.0f);
  detail::NormaliseSamplesAsEstimated(samples.data(), samples.size(), normalised.data());
  for (uint32_t sample = 0; sample <= 65535; ++sample) {
    ASSERT_EQ(normalised[sample], reference::NormaliseSample(static_cast<uint16_t>(sample)))
        << "sample " << sample;
  }
  // A count that ends between whole vectors goes through the same lanes.
  std::vector<float> odd(37, -1.0f);
  detail::NormaliseSamplesAsEstimated(samples.data() + 40000, odd.size(), odd.data());
  for (size_t k = 0; k < odd.size(); ++k) {
    EXPECT_EQ(odd[k], reference::NormaliseSample(static_cast<uint16_t>(40000 + k))) << k;
  }
}

TEST_P(DepthToGrayTest, FastMatchesReferenceOnRandomFramesOfOddSizes) {
  struct Size {
    int32_t width, height;
  };
  const Size sizes[] = {{1, 1},  {2, 1},  {3, 5},  {7, 13},   {1, 31},
                        {17, 1}, {33, 9}, {65, 3}, {320, 240}};
  std::mt19937 random(7);
  for (const Size& size : sizes) {
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    for (uint32_t spread : {65536u, 4000u, 3u}) {
      const uint32_t base = random() % (65536 - spread + 1);
      Samples samples(count);
      for (uint16_t& s : samples) s = static_cast<uint16_t>(base + random() % spread);
      // Guard bytes after the frame catch writes past its end.
      Bytes expected(count + 16, 0x5A);
      reference::depthToGray(expected.data(), samples.data(), size.width, size.height, true);
      for (const Implementation& impl : kFastImplementations) {
        Bytes actual(count + 16, 0x5A);
        impl.run(actual.data(), samples.data(), size.width, size.height, true);
        EXPECT_EQ(actual, expected)
            << impl.name << ", " << size.width << "x" << size.height << " spread " << spread;
      }
    }
  }
}

}  // namespace
}  // namespace depthscope::imaging
