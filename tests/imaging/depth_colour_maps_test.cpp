// The depth colour maps: the references against values computed here independently, and the
// fast versions against the references over every sample value under a table of ranges and on
// frames of odd sizes, on every instruction set this machine can run.
#include <hwy/highway.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "imaging/depth_colour_maps.h"
#include "imaging/gray_paths.h"
#include "imaging/image_ops.h"
#include "imaging/turbo_palette.h"

namespace depthscope::imaging {
namespace {

using Samples = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// Every map as (output, input, width, height, near or smallest, far or largest).
using MapFn = void (*)(uint8_t*, const uint16_t*, int32_t, int32_t, uint16_t, uint16_t);

// MapFn has no place for the invert flag, so it becomes a template argument. Each instantiation is
// then a plain function whose address fits the table in Maps(), and the tests can call the banded
// grey just as they call the linear grey and turbo maps.
template <bool kInvert>
void GrayBetweenReference(uint8_t* o, const uint16_t* i, int32_t w, int32_t h, uint16_t a,
                          uint16_t b) {
  reference::depthToGrayBetween(o, i, w, h, kInvert, a, b);
}
template <bool kInvert>
void GrayBetweenFast(uint8_t* o, const uint16_t* i, int32_t w, int32_t h, uint16_t a, uint16_t b) {
  depthToGrayBetween(o, i, w, h, kInvert, a, b);
}
// Forces one path of the banded grey, whichever one the fast version would choose for the frame
// and range.
template <detail::GrayPath kPath, bool kInvert>
void GrayBetweenVia(uint8_t* o, const uint16_t* i, int32_t w, int32_t h, uint16_t a, uint16_t b) {
  detail::depthToGrayBetweenVia(kPath, o, i, w, h, kInvert, a, b);
}

struct Implementation {
  const char* name;
  MapFn run;
};
// One row of the table that the tests loop over: a reference and the implementations that have to
// equal it byte for byte.
struct Map {
  const char* name;
  // Sizes the output buffers and turns the offset of a differing byte back into a pixel.
  size_t bytesPerPixel;
  MapFn reference;
  std::vector<Implementation> fast;  // the fast version and each path it can take
};

// The plain fast entry chooses its own path, so a given frame exercises just one of them. Listing
// the three forced paths beside it checks each of them on the same frames and ranges.
template <bool kInvert>
Map GrayBetweenMap(const char* name) {
  using detail::GrayPath;
  return {name,
          1,
          &GrayBetweenReference<kInvert>,
          {{"fast", &GrayBetweenFast<kInvert>},
           {"each sample", &GrayBetweenVia<GrayPath::kEachSample, kInvert>},
           {"table of each value", &GrayBetweenVia<GrayPath::kTableEachValue, kInvert>},
           {"table from thresholds", &GrayBetweenVia<GrayPath::kTableThresholds, kInvert>}}};
}

// Built on the first call and shared by the tests after that. A map added here is taken up by the
// comparisons with the reference and by the test of rejected arguments.
const std::vector<Map>& Maps() {
  static const std::vector<Map> maps = {
      {"linear grey", 1, &reference::depthToLinearGray, {{"fast", &depthToLinearGray}}},
      {"turbo", 4, &reference::depthToTurbo, {{"fast", &depthToTurbo}}},
      GrayBetweenMap<true>("banded grey between, inverted"),
      GrayBetweenMap<false>("banded grey between"),
  };
  return maps;
}

// The caller has to pass width * height equal to samples.size(), since the buffer is sized from
// the samples and not from the dimensions. The result includes the guard bytes, so comparing two
// pictures compares their guards as well.
Bytes Picture(MapFn map, const Map& kind, const Samples& samples, int32_t width, int32_t height,
              uint16_t a, uint16_t b) {
  // Guard bytes after the picture catch writes past its end.
  Bytes out(samples.size() * kind.bytesPerPixel + 16, 0x5A);
  map(out.data(), samples.data(), width, height, a, b);
  return out;
}

// Every sample value once, half of them in reverse, plus one more so that the count is odd and
// ends in a vector tail.
Samples EverySampleValue() {
  Samples samples(65537);
  // The counter wraps to 0 only after 65535 has been stored, so no value is missed or repeated.
  std::iota(samples.begin(), samples.begin() + 65536, uint16_t{0});
  // The first half now runs from 32767 down to 0 and the second from 32768 up to 65535.
  // Neighbouring samples therefore both fall and rise within one frame.
  std::reverse(samples.begin(), samples.begin() + 32768);
  samples[65536] = 40000;
  return samples;
}

// Independent of the code under test: the turbo polynomial with its published coefficients,
// evaluated term by term in double.
std::array<uint8_t, 3> TurboByPolynomial(double x) {
  // The coefficients are in order of rising power, so the index is the exponent.
  const double red[] = {0.13572138,   4.61539260,    -42.66032258,
                        132.13108234, -152.94239396, 59.28637943};
  const double green[] = {0.09140261, 2.19418839, 4.84296658, -14.18503333, 4.27729857, 2.82956604};
  const double blue[] = {0.10667330,   12.64194608,  -60.58204836,
                         110.36276771, -89.90310912, 27.34824973};
  const auto channel = [x](const double* c) {
    double value = 0.0;
    // std::pow(0, 0) is 1, so at x = 0 just the constant term is left: red is 0.13572138 * 255 =
    // 34.6, rounded to 35.
    for (int power = 0; power < 6; ++power) value += c[power] * std::pow(x, power);
    // Clamping comes before the scaling, because a polynomial value outside 0..1 would not fit the
    // byte.
    return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
  };
  return {channel(red), channel(green), channel(blue)};
}

// The position of a sample between near and far (near < far) on 0..steps, in double, halves up.
uint32_t PositionInDouble(uint16_t sample, uint16_t nearSample, uint16_t farSample,
                          uint32_t steps) {
  // std::clamp needs near <= far and the division below needs them to differ, so callers must
  // leave out ranges with near >= far.
  const double clamped = std::clamp<double>(sample, nearSample, farSample);
  // Adding 0.5 before the floor rounds halves up. Sample 1 in 0..508 with 254 steps gives 254 /
  // 508 = 0.5 and so position 1, while in 0..509 it gives 0.499 and position 0.
  return static_cast<uint32_t>(
      std::floor(steps * (clamped - nearSample) / (farSample - nearSample) + 0.5));
}

TEST(TurboPalette, EveryEntryIsThePolynomialAtItsPosition) {
  for (size_t k = 0; k < 256; ++k) {
    // Entry 0 lies at x = 0 and entry 255 at exactly x = 1, hence the division by 255 and not by
    // 256.
    const auto expected = TurboByPolynomial(static_cast<double>(k) / 255.0);
    const TurboColour& entry = kTurboPalette[k];
    EXPECT_EQ(entry[0], expected[0]) << "red of entry " << k;
    EXPECT_EQ(entry[1], expected[1]) << "green of entry " << k;
    EXPECT_EQ(entry[2], expected[2]) << "blue of entry " << k;
    EXPECT_EQ(entry[3], 255) << "alpha of entry " << k;
  }
  // Near is blue, far is dark red: a reversed or shifted table fails these.
  EXPECT_GT(kTurboPalette[64][2], kTurboPalette[64][0]) << "a quarter in is blue";
  EXPECT_GT(kTurboPalette[255][0], 100);
  EXPECT_LT(kTurboPalette[255][1], 32);
  EXPECT_LT(kTurboPalette[255][2], 32);
}

// Shared by the tests of both references. The expected bytes number one per sample for the linear
// grey and four per sample for turbo.
struct KnownCase {
  const char* fault;
  Samples samples;
  uint16_t nearSample, farSample;
  Bytes expected;
};

// A reading maps to 255 minus its position on 0..254, which gives 255 at near and 1 at far and
// leaves 0 for samples without a reading. Sample 1127 in 1000..1254 is at position 127 and becomes
// 128. If near is not below far, each reading becomes 255.
TEST(DepthColourMapsReference, LinearGreyKnownFrames) {
  const KnownCase cases[] = {
      {"no reading must be black", {0, 1000}, 1000, 1254, {0, 255}},
      {"near bright, far dim (not reversed)", {1000, 1254}, 1000, 1254, {255, 1}},
      {"one step per sample when the span is 254", {1001, 1127, 1253}, 1000, 1254, {254, 128, 2}},
      {"outside the range clamped to the nearer end",
       {1, 999, 1255, 65535},
       1000,
       1254,
       {255, 255, 1, 1}},
      {"halves round up (254 * 1 / 508 = 0.5)", {1, 3}, 0, 508, {254, 253}},
      {"just under a half rounds down (254 * 1 / 509)", {1}, 0, 509, {255}},
      {"near == far must not divide", {0, 5, 3000, 65535}, 3000, 3000, {0, 255, 255, 255}},
      {"near > far: every reading 255", {0, 1000, 4000, 5000}, 4000, 1000, {0, 255, 255, 255}},
      {"the full scale", {1, 32768, 65535}, 1, 65535, {255, 128, 1}},
  };
  for (const KnownCase& c : cases) {
    // None of the expected bytes is 0x5A, so a pixel that was never written fails the comparison.
    Bytes out(c.samples.size(), 0x5A);
    reference::depthToLinearGray(out.data(), c.samples.data(),
                                 static_cast<int32_t>(c.samples.size()), 1, c.nearSample,
                                 c.farSample);
    EXPECT_EQ(out, c.expected) << c.fault;
  }
}

// Turbo uses positions 0..255 as palette indices, one more step than the linear grey has, because
// it needs no value set aside for a missing reading. Sample 1128 in 1000..1255 takes entry 128.
TEST(DepthColourMapsReference, TurboKnownFrames) {
  const auto pixel = [](size_t entry) {
    return Bytes(kTurboPalette[entry].begin(), kTurboPalette[entry].end());
  };
  const auto join = [](std::initializer_list<Bytes> pixels) {
    Bytes all;
    for (const Bytes& p : pixels) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // A sample of 0 has a colour outside the scale. Entry 0 of the palette is the dark (35, 23, 27),
  // so the two cannot be confused in the expected values.
  const Bytes none = {0, 0, 0, 255};
  const KnownCase cases[] = {
      {"no reading must be opaque black", {0}, 1000, 1255, none},
      {"near -> entry 0, far -> entry 255", {1000, 1255}, 1000, 1255, join({pixel(0), pixel(255)})},
      {"one entry per sample when the span is 255",
       {1001, 1128},
       1000,
       1255,
       join({pixel(1), pixel(128)})},
      {"outside clamped to the nearer end",
       {999, 1, 1256, 65535},
       1000,
       1255,
       join({pixel(0), pixel(0), pixel(255), pixel(255)})},
      {"halves round up (255 * 1 / 510 = 0.5)", {1}, 0, 510, pixel(1)},
      {"near == far: entry 0", {0, 7, 3000}, 3000, 3000, join({none, pixel(0), pixel(0)})},
      {"near > far: entry 0", {0, 4000}, 4000, 1000, join({none, pixel(0)})},
  };
  for (const KnownCase& c : cases) {
    Bytes out(c.samples.size() * 4, 0x5A);
    reference::depthToTurbo(out.data(), c.samples.data(), static_cast<int32_t>(c.samples.size()), 1,
                            c.nearSample, c.farSample);
    EXPECT_EQ(out, c.expected) << c.fault;
  }
}

// Ranges over which the maps are checked on every sample value, each naming what it exercises.
struct Range {
  const char* what;
  uint16_t a, b;  // near and far, or smallest and largest
};
const Range kRanges[] = {
    {"automatic-like, a room at millimetres", 500, 4500},
    {"narrow: two values", 1000, 1001},
    {"narrow: three values", 1000, 1002},
    {"span under the number of steps", 100, 200},
    {"span equal to the linear steps", 1000, 1254},
    {"span equal to the turbo steps", 1000, 1255},
    {"span twice the steps plus one", 7000, 7511},
    {"near == far", 3000, 3000},
    {"near > far", 4000, 1000},
    {"near > far by one", 1001, 1000},
    {"the full scale of readings", 1, 65535},
    {"the full scale with 0", 0, 65535},
    {"at the low end", 0, 1},
    {"at the low end, readings only", 1, 2},
    {"at the high end", 65534, 65535},
    {"a single value at the top", 65535, 65535},
    {"a single value at 0", 0, 0},
    {"a range that ends at the top", 30000, 65535},
    {"a range that starts at 0", 0, 12345},
    // Under these the banded grey's exact-division path is taken for some samples.
    {"banded grey division path", 3864, 57089},
    {"banded grey division path", 13241, 44388},
};

// As in other Highway tests, the TEST_P cases repeat for each supported instruction set. The tests
// that call only the references are plain TESTs, since dispatch plays no part in them.
class DepthColourMapsTest : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(DepthColourMapsTest);

// Reports the first differing pixel, not 65,536 lines.
void ExpectSamePixels(const Bytes& expected, const Bytes& actual, const Samples& samples,
                      size_t bytesPerPixel, const std::string& where) {
  // The length of the expected picture governs the walk, so the actual one must be at least as
  // long. Both come from Picture with the same map and samples, which makes them equal in size.
  const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
  if (mismatch.first == expected.end()) return;
  const size_t at = static_cast<size_t>(mismatch.first - expected.begin());
  // With four bytes per pixel, a difference at offset 10 is byte 2 of pixel 2.
  const size_t pixel = at / bytesPerPixel;
  // A difference in the guard bytes lies past the last sample, so there is no sample to look up
  // and -1 is printed. The bytes are converted to int because a stream would print them as
  // characters.
  ADD_FAILURE() << where << ": pixel " << pixel << " (sample "
                << (pixel < samples.size() ? int{samples[pixel]} : -1) << ") byte "
                << at % bytesPerPixel << " is " << int{*mismatch.second} << ", expected "
                << int{*mismatch.first};
}

TEST_P(DepthColourMapsTest, FastMatchesReferenceOnEverySampleUnderManyRanges) {
  const Samples samples = EverySampleValue();
  const auto width = static_cast<int32_t>(samples.size());
  std::vector<Range> ranges(std::begin(kRanges), std::end(kRanges));
  // A fixed seed gives the same extra ranges on each run, so a failure can be repeated.
  std::mt19937 random(15);
  for (int k = 0; k < 6; ++k) {
    // The casts keep the low 16 bits. The two values are not sorted, so near > far can come up
    // here too. Initialisers in braces are evaluated left to right, which keeps the pairs the same
    // with any compiler.
    ranges.push_back({"random", static_cast<uint16_t>(random()), static_cast<uint16_t>(random())});
  }
  for (const Map& map : Maps()) {
    for (const Range& range : ranges) {
      // The reference does not depend on the implementation under test, so one picture per range
      // serves the whole inner loop.
      const Bytes expected = Picture(map.reference, map, samples, width, 1, range.a, range.b);
      for (const Implementation& impl : map.fast) {
        ExpectSamePixels(expected, Picture(impl.run, map, samples, width, 1, range.a, range.b),
                         samples, map.bytesPerPixel,
                         std::string(map.name) + ", " + impl.name + ", " + range.what + " " +
                             std::to_string(range.a) + ".." + std::to_string(range.b));
      }
    }
  }
}

TEST_P(DepthColourMapsTest, FastMatchesReferenceOnRandomFramesOfOddSizes) {
  struct Size {
    int32_t width, height;
  };
  // Small and odd sizes give pixel counts that do not fill whole vectors. 321 x 239 is a larger
  // frame of 76,719 samples, still an odd count.
  const Size sizes[] = {{1, 1},  {2, 1},  {3, 5},  {7, 13},   {1, 31},
                        {17, 1}, {33, 9}, {65, 3}, {321, 239}};
  std::mt19937 random(7);
  for (const Size& size : sizes) {
    const size_t count = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    for (uint32_t spread : {65536u, 4000u, 3u}) {
      // The largest sample is base + spread - 1, and this bound keeps it within 65535. A spread of
      // 65536 leaves base = 0, a spread of 3 allows bases up to 65533.
      const uint32_t base = random() % (65536 - spread + 1);
      Samples samples(count);
      for (uint16_t& s : samples) {
        // About one sample in eight without a reading, as a real depth frame has.
        s = random() % 8 == 0 ? 0 : static_cast<uint16_t>(base + random() % spread);
      }
      // The second range starts a quarter into the samples and ends at half, so readings fall
      // below, inside and above it. With a spread of 4000 it is base + 1000 to base + 2000. With a
      // spread of 3 it shrinks to base and base + 1.
      const Range ranges[] = {{"wide", 400, 5000},
                              {"inside the samples", static_cast<uint16_t>(base + spread / 4),
                               static_cast<uint16_t>(base + spread / 2)}};
      for (const Map& map : Maps()) {
        for (const Range& range : ranges) {
          const Bytes expected =
              Picture(map.reference, map, samples, size.width, size.height, range.a, range.b);
          for (const Implementation& impl : map.fast) {
            ExpectSamePixels(
                expected,
                Picture(impl.run, map, samples, size.width, size.height, range.a, range.b), samples,
                map.bytesPerPixel,
                std::string(map.name) + ", " + impl.name + ", " + std::to_string(size.width) + "x" +
                    std::to_string(size.height) + " spread " + std::to_string(spread) + ", range " +
                    range.what);
          }
        }
      }
    }
  }
}

// The reference against arithmetic done here in double, on every sample value.
TEST(DepthColourMapsReference, LinearAndTurboMatchPositionsComputedInDouble) {
  const Samples samples = EverySampleValue();
  const auto width = static_cast<int32_t>(samples.size());
  // The 256 colours are worked out once, as evaluating the polynomial for each of the 65,537
  // samples under each range would be slow.
  std::array<Bytes, 256> turboAt;
  for (size_t k = 0; k < turboAt.size(); ++k) {
    const auto turbo = TurboByPolynomial(static_cast<double>(k) / 255.0);
    turboAt[k] = {turbo[0], turbo[1], turbo[2], 255};
  }
  const Bytes noReading = {0, 0, 0, 255};
  for (const Range& range : kRanges) {
    if (range.a >= range.b) continue;  // the known-frame tests cover empty ranges
    Bytes grey(samples.size());
    Bytes colours(samples.size() * 4);
    reference::depthToLinearGray(grey.data(), samples.data(), width, 1, range.a, range.b);
    reference::depthToTurbo(colours.data(), samples.data(), width, 1, range.a, range.b);
    for (size_t k = 0; k < samples.size(); ++k) {
      const uint16_t s = samples[k];
      // PositionInDouble is not asked about a 0, which has no position: it would be clamped to
      // near and come out as 255 instead of black.
      const uint32_t expectedGrey = s == 0 ? 0 : 255 - PositionInDouble(s, range.a, range.b, 254);
      const Bytes& expectedColour =
          s == 0 ? noReading : turboAt[PositionInDouble(s, range.a, range.b, 255)];
      // An assertion ends the test at the first wrong sample, where an expectation could report
      // tens of thousands of them.
      ASSERT_EQ(grey[k], expectedGrey) << range.what << ", linear grey of sample " << s;
      // Sample k owns bytes 4k to 4k + 3 of the colour picture.
      const auto pixel = colours.begin() + static_cast<ptrdiff_t>(4 * k);
      ASSERT_TRUE(std::equal(expectedColour.begin(), expectedColour.end(), pixel))
          << range.what << ", turbo of sample " << s << " is " << int{pixel[0]} << ","
          << int{pixel[1]} << "," << int{pixel[2]} << "," << int{pixel[3]};
    }
  }
}

// Frames whose extremes, given as the range, must reproduce depthToGray byte for byte.
TEST_P(DepthColourMapsTest, GrayBetweenFrameExtremesIsDepthToGray) {
  struct Frame {
    const char* fault;
    Samples samples;
  };
  // Unlike the linear grey and turbo, the banded grey treats 0 as an ordinary sample. In {0, 0,
  // 800, 3000, 0} the smallest value is therefore 0, not 800.
  std::vector<Frame> frames = {
      {"all equal: no division by a zero range", Samples(9, 1234)},
      {"one sample", {65535}},
      {"zeros are samples to the banded grey", {0, 0, 800, 3000, 0}},
      {"the whole scale", {65535, 0, 1, 65534, 32768}},
      {"two adjacent values", {12345, 12346, 12346}},
  };
  std::mt19937 random(20261214);
  for (uint32_t spread : {65536u, 20000u, 4000u, 300u, 2u}) {
    // 57 * 31 = 1767 samples, an odd count that leaves a vector tail.
    Samples samples(57 * 31);
    // Same bound as for the random frames above: base + spread - 1 stays within 65535.
    const uint32_t base = random() % (65536 - spread + 1);
    for (uint16_t& s : samples) s = static_cast<uint16_t>(base + random() % spread);
    frames.push_back({"random frame", samples});
  }
  frames.push_back({"every sample value", EverySampleValue()});
  for (const Frame& frame : frames) {
    const auto width = static_cast<int32_t>(frame.samples.size());
    // The frames are never empty, so both iterators can be dereferenced. Zeros take part in the
    // search, which DepthReadingExtremes would skip, so that function could not supply these
    // limits.
    const auto [lo, hi] = std::minmax_element(frame.samples.begin(), frame.samples.end());
    for (bool invert : {true, false}) {
      Bytes gray(frame.samples.size(), 0x5A);
      depthToGray(gray.data(), frame.samples.data(), width, 1, invert);
      // This fill differs from the one used for depthToGray, so a pixel that both functions left
      // unwritten does not compare as equal.
      Bytes reference(frame.samples.size(), 0xA5);
      reference::depthToGrayBetween(reference.data(), frame.samples.data(), width, 1, invert, *lo,
                                    *hi);
      Bytes fast(frame.samples.size(), 0xA5);
      depthToGrayBetween(fast.data(), frame.samples.data(), width, 1, invert, *lo, *hi);
      EXPECT_EQ(reference, gray) << "reference, " << frame.fault << ", invert " << invert;
      EXPECT_EQ(fast, gray) << "fast, " << frame.fault << ", invert " << invert;
    }
  }
}

// Checked before any dispatch, so once is enough.
TEST(DepthColourMaps, WritesNothingWithoutPixelsOrPointers) {
  const Samples samples = {1, 2, 3, 4};
  struct Case {
    const char* fault;
    bool nullOutput;
    bool nullInput;
    int32_t width;
    int32_t height;
  };
  // The buffers hold 2 x 2 pixels. A product of -2 and -2 is 4 as well, which is why the signs
  // have to be checked before multiplying.
  const Case cases[] = {
      {"null output dereferenced", true, false, 2, 2},
      {"null input read", false, true, 2, 2},
      {"zero width still wrote", false, false, 0, 2},
      {"zero height still wrote", false, false, 2, 0},
      {"negative size taken as huge", false, false, -2, 2},
      {"two negatives multiplied to a positive count", false, false, -2, -2},
  };
  for (const Map& map : Maps()) {
    // The copy leaves the shared table as it is while the reference joins the list, since it has
    // to refuse the same arguments.
    std::vector<Implementation> all = map.fast;
    all.push_back({"reference", map.reference});
    for (const Implementation& impl : all) {
      for (const Case& c : cases) {
        Bytes out(samples.size() * map.bytesPerPixel, 0x5A);
        impl.run(c.nullOutput ? nullptr : out.data(), c.nullInput ? nullptr : samples.data(),
                 c.width, c.height, 1, 4);
        // The maps return nothing, so an untouched buffer is the only evidence that the call was
        // refused.
        EXPECT_EQ(out, Bytes(out.size(), 0x5A)) << map.name << ", " << impl.name << ": " << c.fault;
      }
    }
  }
}

using ExtremesFn = bool (*)(const uint16_t*, int32_t, int32_t, uint16_t*, uint16_t*);
// Both versions go through the same loops below, so the reference is checked against known answers
// too and not merely used as a yardstick.
const std::pair<const char*, ExtremesFn> kExtremesImplementations[] = {
    {"reference", &reference::DepthReadingExtremes}, {"fast", &DepthReadingExtremes}};

// A reading is any sample other than 0. The function returns whether it found one and writes the
// two extremes only in that case.
TEST_P(DepthColourMapsTest, ReadingExtremesOfKnownFrames) {
  struct Case {
    const char* fault;
    Samples samples;
    bool found;
    uint16_t smallest, largest;
  };
  Samples longWithOneReading(1001, 0);
  longWithOneReading[1000] = 7;  // the last sample, in a vector tail
  Samples longWithTwoReadings(999, 0);
  // The largest reading comes first and the smallest in the middle, so each extreme has to be
  // carried across the rest of the frame.
  longWithTwoReadings[0] = 65535;
  longWithTwoReadings[500] = 1;
  const Case cases[] = {
      {"0 taken as the smallest reading", {0, 700, 0, 300, 900}, true, 300, 900},
      {"every sample 0 is no reading", Samples(37, 0), false, 0, 0},
      {"a single reading", {0, 0, 5, 0}, true, 5, 5},
      {"1 is a reading", {1, 0, 2}, true, 1, 2},
      {"65535 is a reading", {0, 65535}, true, 65535, 65535},
      {"one reading at the end of a long frame", longWithOneReading, true, 7, 7},
      {"readings at both scale ends", longWithTwoReadings, true, 1, 65535},
  };
  for (const auto& [name, run] : kExtremesImplementations) {
    for (const Case& c : cases) {
      // Two different starting values show whether the outputs were left alone when no reading was
      // found, and 11 and 22 do not occur among the extremes expected below.
      uint16_t smallest = 11;
      uint16_t largest = 22;
      const bool found =
          run(c.samples.data(), static_cast<int32_t>(c.samples.size()), 1, &smallest, &largest);
      EXPECT_EQ(found, c.found) << name << ": " << c.fault;
      EXPECT_EQ(smallest, c.found ? c.smallest : 11) << name << ": " << c.fault;
      EXPECT_EQ(largest, c.found ? c.largest : 22) << name << ": " << c.fault;
    }
  }
}

TEST(DepthColourMaps, ReadingExtremesWithNothingToRead) {
  const Samples samples = {1, 2, 3, 4};
  // All the cases share these two variables. That works because each call has to fail without
  // writing, so they still hold 11 and 22 for the next case.
  uint16_t smallest = 11;
  uint16_t largest = 22;
  struct Case {
    const char* fault;
    const uint16_t* input;
    int32_t width, height;
    uint16_t* smallest;
    uint16_t* largest;
  };
  // When one output pointer is null, the other output must stay unwritten too, which the checks
  // after the call confirm.
  const Case cases[] = {
      {"null input read", nullptr, 2, 2, &smallest, &largest},
      {"null smallest written", samples.data(), 2, 2, nullptr, &largest},
      {"null largest written", samples.data(), 2, 2, &smallest, nullptr},
      {"zero width read", samples.data(), 0, 2, &smallest, &largest},
      {"negative size taken as huge", samples.data(), -2, 2, &smallest, &largest},
      {"two negatives multiplied to a positive count", samples.data(), -2, -2, &smallest, &largest},
  };
  for (const auto& [name, run] : kExtremesImplementations) {
    for (const Case& c : cases) {
      EXPECT_FALSE(run(c.input, c.width, c.height, c.smallest, c.largest))
          << name << ": " << c.fault;
      EXPECT_EQ(smallest, 11) << name << ": " << c.fault;
      EXPECT_EQ(largest, 22) << name << ": " << c.fault;
    }
  }
}

TEST_P(DepthColourMapsTest, ReadingExtremesOfRandomFramesOfOddSizes) {
  std::mt19937 random(3);
  // The counts lie at and just beside multiples of 16, 32 and 64, where whole vectors end and a
  // tail begins.
  for (size_t count : {1u, 2u, 7u, 15u, 16u, 17u, 31u, 33u, 63u, 65u, 129u, 4097u}) {
    for (uint32_t holes : {1u, 2u, 8u}) {  // one sample in `holes` is 0 (1: all of them)
      Samples samples(count);
      // The low 16 bits of a random number can themselves be 0. Such a sample counts as one more
      // hole, and the expected extremes below treat it as one.
      for (uint16_t& s : samples) s = random() % holes == 0 ? 0 : static_cast<uint16_t>(random());
      // Starting from the opposite ends of the scale lets the first reading replace both values.
      uint16_t expectedSmallest = 65535;
      uint16_t expectedLargest = 0;
      for (uint16_t s : samples) {
        if (s == 0) continue;
        expectedSmallest = std::min(expectedSmallest, s);
        expectedLargest = std::max(expectedLargest, s);
      }
      // Readings are at least 1, so a largest value still at 0 means there was none.
      const bool expectedFound = expectedLargest != 0;
      for (const auto& [name, run] : kExtremesImplementations) {
        uint16_t smallest = 0;
        uint16_t largest = 0;
        const bool found = run(samples.data(), static_cast<int32_t>(count), 1, &smallest, &largest);
        ASSERT_EQ(found, expectedFound) << name << ", " << count << " samples";
        // Without a reading there are no extremes to compare, and expectedSmallest would still be
        // its starting 65535.
        if (!found) continue;
        EXPECT_EQ(smallest, expectedSmallest) << name << ", " << count << " samples";
        EXPECT_EQ(largest, expectedLargest) << name << ", " << count << " samples";
      }
    }
  }
}

}  // namespace
}  // namespace depthscope::imaging
