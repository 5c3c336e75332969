// Fast pixel operations, compiled once per instruction set and chosen at run time.
//
// depthToGray must match the reference byte for byte, so every lane follows the reference's
// rounding steps; only the costly operations that provably cannot change a result are replaced:
//  - The extremes are found on the raw 16-bit samples: sample -> sample / 65535 rounded to float
//    is strictly increasing (checked over all 65,536 samples by the tests), so the smallest and
//    largest sample give the smallest and largest normalised value.
//  - sample / 65535 in double becomes sample * (1 / 65535) in double. The two can differ in the
//    last bit of the double, but never across a float rounding boundary: the tests compare the
//    float result for all 65,536 samples.
//  - difference / range in double becomes difference * (1 / range). The product is within two
//    double ulps of the correctly rounded quotient, so rounding it to float gives the same float
//    unless it lies within a few ulps of a float rounding midpoint. Lanes are checked for that
//    (a bit test) and the rare vector that has such a lane is divided for real.
// The square root stays: it is one correctly rounded vector instruction, cheaper than any
// exact replacement we measured an idea of.
//
// Most frames need far less arithmetic than that: the output byte depends only on the sample
// value once the extremes are known, so a frame with many samples but few values between its
// extremes maps each value once into a table (on the stack) and then looks samples up. Every
// table entry comes from the same arithmetic, so the bytes are the same.
//
// A frame of many values maps each sample through a float estimate of the ramp instead
// (MapSamplesToGray): where the estimate is provably far enough from a step of the ramp its
// level is the reference's, and the few vectors where it is not take the steps above. Its
// lookups in a large table would scatter, and cost more than the estimate.
//
// depthToGrayBetween (depth_colour_maps.h) takes the same paths over a range it is given, with
// the samples outside that range clamped to its ends.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/image_ops.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "imaging/gray_paths.h"
#include "imaging/image_ops.h"
#include "imaging/sample_tables-inl.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using detail::kGrayTablePadding;

// Lanes in which the double x is within 8 ulps of the midpoint between two floats, where
// rounding x * (1 / r) instead of x / r to float could give a different float.
template <class D64>
HWY_INLINE auto NearFloatMidpoint(D64 d64, hn::Vec<D64> x) {
  const hn::RebindToUnsigned<D64> du64;
  const hn::RebindToSigned<D64> di64;
  // A double's low 29 fraction bits are what float rounding drops; 0x10000000 is the tie.
  constexpr uint64_t kDropped = (uint64_t{1} << 29) - 1;
  constexpr uint64_t kTie = uint64_t{1} << 28;
  const auto shifted =
      hn::And(hn::Add(hn::BitCast(du64, x), hn::Set(du64, 8 - kTie)), hn::Set(du64, kDropped));
  return hn::RebindMask(d64, hn::Lt(hn::BitCast(di64, shifted), hn::Set(di64, 17)));
}

// The mapping of one frame, given its smallest normalised value and its range (> 0): sample
// values (held in doubles) to the integer i of the ramp (0..1000, held in floats), and i to the
// output byte. Every path of depthToGray goes through these, so they all agree.
struct GrayMapping {
  using D64 = hn::ScalableTag<double>;
  using DF = hn::Rebind<float, D64>;
  using DU32 = hn::Rebind<uint32_t, D64>;
  using DU8 = hn::Rebind<uint8_t, D64>;

  GrayMapping(float minimum, double range, uint32_t flip)
      : minimumV(hn::Set(DF(), minimum)),
        rangeV(hn::Set(D64(), range)),
        reciprocalV(hn::Set(D64(), 1.0 / range)),
        flipV(hn::Set(DU32(), flip)) {}

  HWY_INLINE hn::Vec<DF> Level(hn::Vec<D64> samples) const {
    const D64 d64;
    const DF df;
    const auto n = hn::DemoteTo(df, hn::Mul(samples, hn::Set(d64, 1.0 / 65535.0)));
    const auto difference = hn::PromoteTo(d64, hn::Sub(n, minimumV));
    auto quotient = hn::Mul(difference, reciprocalV);
    if (HWY_UNLIKELY(!hn::AllFalse(d64, NearFloatMidpoint(d64, quotient)))) {
      quotient = hn::Div(difference, rangeV);
    }
    // g lies in 0..1000, so truncation is Floor.
    return hn::Floor(hn::Mul(hn::Sqrt(hn::DemoteTo(df, quotient)), hn::Set(df, 1000.0f)));
  }

  HWY_INLINE hn::Vec<DU8> Byte(hn::Vec<DF> level) const {
    // Adding 2^23 to an integer in 0..1000 is exact and leaves it in the low mantissa bits, so
    // the low byte of the bits is i mod 256.
    const auto bits = hn::BitCast(DU32(), hn::Add(level, hn::Set(DF(), 8388608.0f)));
    return hn::TruncateTo(DU8(), hn::Xor(hn::And(bits, hn::Set(DU32(), 0xFF)), flipV));
  }

  // The same for one sample.
  uint32_t LevelOf(uint32_t sample) const {
    return static_cast<uint32_t>(hn::GetLane(Level(hn::Set(D64(), sample))));
  }

  hn::Vec<DF> minimumV;
  hn::Vec<D64> rangeV;
  hn::Vec<D64> reciprocalV;
  hn::Vec<DU32> flipV;
};

// Lanes of the first step's result, sample / 65535 rounded to float, in float arithmetic only:
// in binary, s / 65535 is s repeated every 16 bits, and x + y with x = s 2^-16 and y = s (2^-32
// + 2^-48), each exact, rounds to the same float as the reference for every one of the 65,536
// samples (the tests compare them all on every target).
// Doubles would take twice the vectors.
template <class DF>
HWY_INLINE hn::Vec<DF> NormalisedInFloat(DF df, hn::Vec<DF> samples) {
  const auto x = hn::Mul(samples, hn::Set(df, 1.0f / 65536.0f));
  const auto y = hn::Mul(samples, hn::Set(df, 1.0f / 4294967296.0f + 1.0f / 281474976710656.0f));
  return hn::Add(x, y);
}

// NormalisedInFloat of count samples, for the tests.
void NormaliseSamplesInFloat(const uint16_t* HWY_RESTRICT samples, size_t count,
                             float* HWY_RESTRICT normalised) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::Rebind<uint16_t, decltype(df)> du16;
  const size_t lanes = hn::Lanes(df);
  const auto normalise = [&](const uint16_t* from, float* to) HWY_ATTR {
    const auto values = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(du16, from)));
    hn::StoreU(NormalisedInFloat(df, values), df, to);
  };
  size_t k = 0;
  for (; k + lanes <= count; k += lanes) normalise(samples + k, normalised + k);
  if (k < count) {
    uint16_t tailIn[HWY_MAX_BYTES / sizeof(float)] = {};
    float tailOut[HWY_MAX_BYTES / sizeof(float)];
    std::memcpy(tailIn, samples + k, (count - k) * sizeof(uint16_t));
    normalise(tailIn, tailOut);
    std::memcpy(normalised + k, tailOut, (count - k) * sizeof(float));
  }
}

// The low byte of each 32-bit lane.
template <class DU8, class V32>
HWY_INLINE hn::Vec<DU8> LowBytes(DU8 du8, V32 v) {
#if HWY_TARGET == HWY_AVX3
  // One instruction where Highway's generic TruncateTo takes two shuffles.
  if constexpr (sizeof(v.raw) == 64) return hn::Vec<DU8>{_mm512_cvtepi32_epi8(v.raw)};
#endif
  return hn::TruncateTo(du8, v);
}

// The exact steps of GrayMapping for `lanes` samples (a multiple of the double lanes), kept out
// of line so that the estimate's loop keeps its constants in registers.
HWY_NOINLINE void MapLanesExactly(const GrayMapping& mapping, const uint16_t* from, size_t lanes,
                                  bool clamp, uint16_t lo, uint16_t hi, uint8_t* to) {
  const GrayMapping::D64 d64;
  const hn::Rebind<int32_t, decltype(d64)> di;
  const hn::Rebind<uint16_t, decltype(d64)> du16;
  const GrayMapping::DU8 du8;
  for (size_t j = 0; j < lanes; j += hn::Lanes(d64)) {
    auto clamped = hn::LoadU(du16, from + j);
    if (clamp) clamped = hn::Min(hn::Max(clamped, hn::Set(du16, lo)), hn::Set(du16, hi));
    const auto samples = hn::PromoteTo(d64, hn::PromoteTo(di, clamped));
    hn::StoreU(mapping.Byte(mapping.Level(samples)), du8, to + j);
  }
}

// Maps count samples to grey bytes, each through the arithmetic after clamping it to lo..hi
// (the range that minimum and range stand for; 0..65535 when the samples lie in that range).
//
// Most lanes take a short float estimate of the ramp, g' = sqrt(difference * (10^6 / range)):
// three roundings (relative error at most 2u, u = 2^-24) against the reference's g with four
// (at most 2.5u), so |g' - g| <= 4.5u * 1000 < 2.7e-4 = 1.1 / 4096. q = g' + 2048 + 3/4096,
// rounded once more (by at most 0.5/4096), holds L and f in its mantissa, L * 4096 + f: the
// whole part of q - 2048 and its fraction in 4096ths. f >= 6 puts g' at least 2.5/4096 above
// L and 3.5/4096 below L + 1, so L is the reference's level; so does L = 0 (g' is never
// negative). A vector with a lane off those (about 0.15% of samples) goes through
// GrayMapping's exact steps instead.
constexpr float kEstimateOffset = 2048.0f + 3.0f / 4096.0f;
constexpr uint32_t kOffsetBits = 0x45000000u + 4096u;  // 2048's bits, and L = 1
constexpr uint32_t kNearInteger = 6;

void MapSamplesToGray(const uint16_t* HWY_RESTRICT input, size_t count, uint16_t lo, uint16_t hi,
                      float minimum, double range, uint32_t flip, uint8_t* HWY_RESTRICT output) {
  const GrayMapping mapping(minimum, range, flip);
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::RebindToUnsigned<decltype(df)> du32;
  const hn::Rebind<uint16_t, decltype(df)> du16;
  const hn::Rebind<uint8_t, decltype(df)> du8;
  const size_t lanes = hn::Lanes(df);
  // depthToGray's own samples need no clamping; its frames pass the whole scale.
  const bool clamp = lo != 0 || hi != 0xFFFF;
  const auto loV = hn::Set(du16, lo);
  const auto hiV = hn::Set(du16, hi);
  const auto minimumV = hn::Set(df, minimum);
  const auto scaleV = hn::Set(df, static_cast<float>(1e6 / range));
  const auto offsetV = hn::Set(df, kEstimateOffset);
  const auto offsetBits = hn::Set(du32, kOffsetBits);
  const auto fractionMask = hn::Set(du32, 0x80000FFFu);
  const auto nearV = hn::Set(du32, kNearInteger);
  const auto flipV = hn::Set(du8, static_cast<uint8_t>(flip));

  const auto mapLanes = [&](const uint16_t* from, uint8_t* to) HWY_ATTR {
    auto clamped = hn::LoadU(du16, from);
    if (clamp) clamped = hn::Min(hn::Max(clamped, loV), hiV);
    const auto samples = hn::ConvertTo(df, hn::PromoteTo(di, clamped));
    const auto difference = hn::Sub(NormalisedInFloat(df, samples), minimumV);
    const auto estimate = hn::Sqrt(hn::Mul(difference, scaleV));
    const auto bits = hn::BitCast(du32, hn::Add(estimate, offsetV));
    // bits - kOffsetBits is (L - 1) * 4096 + f: negative for L = 0, else f in its low bits.
    const auto near = hn::Lt(hn::And(hn::Sub(bits, offsetBits), fractionMask), nearV);
    if (HWY_UNLIKELY(!hn::AllFalse(du32, near))) {
      MapLanesExactly(mapping, from, lanes, clamp, lo, hi, to);
      return;
    }
    hn::StoreU(hn::Xor(LowBytes(du8, hn::ShiftRight<12>(bits)), flipV), du8, to);
  };

  size_t k = 0;
  for (; k + lanes <= count; k += lanes) mapLanes(input + k, output + k);
  if (k < count) {
    // The last few samples go through the same lanes via small buffers; the unused lanes
    // repeat a sample of the frame so that they stay inside its range.
    constexpr size_t kCapacity = 64;  // at least the lanes of any target
    static_assert(kCapacity >= HWY_MAX_BYTES / sizeof(float));
    uint16_t tailIn[kCapacity];
    uint8_t tailOut[kCapacity];
    const size_t rest = count - k;
    for (size_t j = 0; j < lanes; ++j) tailIn[j] = input[k];
    std::memcpy(tailIn, input + k, rest * sizeof(uint16_t));
    mapLanes(tailIn, tailOut);
    std::memcpy(output + k, tailOut, rest);
  }
}

// Fills table[lo..hi] with the byte of every sample value, each through the arithmetic. Writes
// up to one vector past hi (table has kGrayTablePadding bytes past the last sample value).
void FillGrayTableEachValue(uint32_t lo, uint32_t hi, float minimum, double range, uint32_t flip,
                            uint8_t* HWY_RESTRICT table) {
  static_assert(kGrayTablePadding >= HWY_MAX_BYTES / sizeof(double));
  const GrayMapping mapping(minimum, range, flip);
  const GrayMapping::D64 d64;
  const GrayMapping::DU8 du8;
  const size_t lanes = hn::Lanes(d64);
  // Lanes past hi repeat hi, which stays inside the frame's range.
  const auto last = hn::Set(d64, static_cast<double>(hi));
  for (size_t s = lo; s <= hi; s += lanes) {
    const auto samples = hn::Min(hn::Iota(d64, static_cast<double>(s)), last);
    hn::StoreU(mapping.Byte(mapping.Level(samples)), du8, table + s);
  }
}

// Fills table[lo..hi] (lo < hi) from the at most 1000 places where the ramp's integer steps up.
// i is a non-decreasing function of the sample (every step of the mapping is), so it is
// constant between the smallest samples reaching each level. Each of those is guessed by
// inverting the mapping in double precision and confirmed exactly: sample c is the smallest
// reaching level k if and only if level(c - 1) < k <= level(c). A wrong guess is replaced by a
// binary search.
void FillGrayTableByThresholds(uint32_t lo, uint32_t hi, float minimum, double range, uint32_t flip,
                               uint8_t* HWY_RESTRICT table) {
  const GrayMapping mapping(minimum, range, flip);
  const GrayMapping::D64 d64;
  const GrayMapping::DF df;
  const hn::Rebind<int32_t, decltype(d64)> di;
  const size_t lanes = hn::Lanes(d64);
  const uint32_t first = mapping.LevelOf(lo);
  const uint32_t last = mapping.LevelOf(hi);
  const auto byteOf = [flip](uint32_t level) {
    return static_cast<uint8_t>((level & 0xFF) ^ flip);
  };

  // thresholds[j]: smallest sample reaching level first + 1 + j.
  constexpr size_t kCapacity = 1001 + HWY_MAX_BYTES / sizeof(double);
  HWY_ALIGN int32_t thresholds[kCapacity];
  HWY_ALIGN float below[kCapacity];
  HWY_ALIGN float above[kCapacity];
  const size_t steps = last - first;  // i lies in 0..1000
  if (steps + lanes > kCapacity) {
    FillGrayTableEachValue(lo, hi, minimum, range, flip, table);
    return;
  }
  const auto scaledMinimum = hn::Set(d64, static_cast<double>(minimum) * 65535.0);
  const auto scaledRange = hn::Set(d64, range * 65535.0);
  const auto smallest = hn::Set(d64, static_cast<double>(lo + 1));
  const auto largest = hn::Set(d64, static_cast<double>(hi));
  const auto one = hn::Set(d64, 1.0);
  for (size_t j = 0; j < steps; j += lanes) {
    const auto level = hn::Iota(d64, static_cast<double>(first + 1 + j));
    const auto root = hn::Mul(level, hn::Set(d64, 0.001));
    const auto guess = hn::Ceil(hn::Add(scaledMinimum, hn::Mul(hn::Mul(root, root), scaledRange)));
    const auto c = hn::Min(hn::Max(guess, smallest), largest);
    hn::Store(hn::DemoteTo(di, c), di, thresholds + j);
    hn::Store(mapping.Level(hn::Sub(c, one)), df, below + j);
    hn::Store(mapping.Level(c), df, above + j);
  }
  for (size_t j = 0; j < steps; ++j) {
    const auto level = static_cast<float>(first + 1 + j);
    if (below[j] < level && level <= above[j]) continue;
    // Smallest sample in lo + 1..hi reaching the level; level(lo) < level <= level(hi).
    uint32_t from = lo + 1;
    uint32_t to = hi;
    while (from < to) {
      const uint32_t middle = from + (to - from) / 2;
      if (static_cast<float>(mapping.LevelOf(middle)) >= level) {
        to = middle;
      } else {
        from = middle + 1;
      }
    }
    thresholds[j] = static_cast<int32_t>(from);
  }
  // Runs are short (65 bytes on average over a full-range frame), so each is written in whole
  // vectors that may run past its end; the next run, or the padding, takes those bytes.
  static_assert(kGrayTablePadding >= HWY_MAX_BYTES);
  const hn::ScalableTag<uint8_t> d8;
  const size_t bytesPerStore = hn::Lanes(d8);
  const auto fill = [&](size_t from, size_t to, uint32_t level) HWY_ATTR {
    const auto value = hn::Set(d8, byteOf(level));
    for (size_t at = from; at < to; at += bytesPerStore) hn::StoreU(value, d8, table + at);
  };
  size_t start = lo;
  for (size_t j = 0; j < steps; ++j) {
    const auto end = static_cast<size_t>(thresholds[j]);
    if (end <= start) continue;  // a level no sample value lands on
    fill(start, end, first + static_cast<uint32_t>(j));
    start = end;
  }
  fill(start, size_t{hi} + 1, last);
}

void ReorderRows(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                 int32_t destinationPitch, size_t pixels, size_t rows, const int32_t* order) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  // The shuffle pattern and the store mask, made once per call: per row they cost as much as
  // the row's shuffles.
  HWY_ALIGN uint8_t pattern[HWY_MAX_BYTES];
  HWY_ALIGN uint8_t keep[HWY_MAX_BYTES];
  for (size_t j = 0; j < lanes; ++j) {
    const size_t base = j & ~size_t{3};
    const size_t channel = j & 3;
    // Byte 3 is never stored; the pattern just has to stay inside the 16-byte block.
    pattern[j] = static_cast<uint8_t>(base + (channel == 3 ? 3 : order[channel]));
    keep[j] = channel == 3 ? 0 : 0xFF;
  }
  const auto indices = hn::Load(d, pattern);
  // A true masked store on AVX-512; one byte at a time before it.
  const auto mask = hn::Ne(hn::Load(d, keep), hn::Zero(d));
  const size_t pixelsPerVector = lanes / 4;
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* HWY_RESTRICT from = source + static_cast<ptrdiff_t>(y) * sourcePitch;
    uint8_t* HWY_RESTRICT to = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
    size_t x = 0;
    if (pixelsPerVector != 0) {
      for (; x + pixelsPerVector <= pixels; x += pixelsPerVector) {
        const auto v = hn::LoadU(d, from + 4 * x);
        hn::BlendedStore(hn::TableLookupBytes(v, indices), mask, d, to + 4 * x);
      }
    }
    for (; x < pixels; ++x) {
      to[4 * x] = from[4 * x + order[0]];
      to[4 * x + 1] = from[4 * x + order[1]];
      to[4 * x + 2] = from[4 * x + order[2]];
    }
  }
}

// Copies rows of rowBytes bytes. Rows are short (hundreds of bytes), where a call to memcpy
// per row costs about as much as the copy.
void CopyRows(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
              int32_t destinationPitch, size_t rowBytes, size_t rows) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  for (size_t y = 0; y < rows; ++y) {
    const uint8_t* HWY_RESTRICT from = source + static_cast<ptrdiff_t>(y) * sourcePitch;
    uint8_t* HWY_RESTRICT to = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
    if (rowBytes < lanes) {
      std::memcpy(to, from, rowBytes);
      continue;
    }
    size_t x = 0;
    for (; x + lanes <= rowBytes; x += lanes) hn::StoreU(hn::LoadU(d, from + x), d, to + x);
    // The rest as the row's last vector, overlapping bytes already copied.
    if (x < rowBytes) {
      hn::StoreU(hn::LoadU(d, from + rowBytes - lanes), d, to + rowBytes - lanes);
    }
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(FindSampleExtremes);
HWY_EXPORT(MapSamplesToGray);
HWY_EXPORT(NormaliseSamplesInFloat);
HWY_EXPORT(FillGrayTableEachValue);
HWY_EXPORT(FillGrayTableByThresholds);
HWY_EXPORT(LookUpBytes);
HWY_EXPORT(ReorderRows);
HWY_EXPORT(CopyRows);

ImageStatus CopyPlane16(const uint16_t* source, int32_t sourcePitch, uint16_t* destination,
                        int32_t destinationPitch, int32_t width, int32_t height) {
  if (source == nullptr || destination == nullptr) return ImageStatus::kNullPointer;
  if (width < 0 || height < 0) return ImageStatus::kInvalidArgument;
  // One memcpy when the rows are contiguous.
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
  if (rowBytes == 0 || height == 0) return ImageStatus::kOk;
  const auto* from = reinterpret_cast<const uint8_t*>(source);
  auto* to = reinterpret_cast<uint8_t*>(destination);
  if (static_cast<size_t>(sourcePitch) == rowBytes &&
      static_cast<size_t>(destinationPitch) == rowBytes) {
    std::memcpy(to, from, rowBytes * static_cast<size_t>(height));
    return ImageStatus::kOk;
  }
  const auto copyRows = HWY_DYNAMIC_DISPATCH(CopyRows);
  copyRows(from, sourcePitch, to, destinationPitch, rowBytes, static_cast<size_t>(height));
  return ImageStatus::kOk;
}

ImageStatus ReorderChannels(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                            int32_t destinationPitch, int32_t width, int32_t height,
                            const ChannelOrder& order) {
  if (source == nullptr || destination == nullptr) return ImageStatus::kNullPointer;
  if (width < 0 || height < 0) return ImageStatus::kInvalidArgument;
  for (int32_t channel : order) {
    if (channel < 0 || channel > 3) return ImageStatus::kInvalidArgument;
  }
  const auto reorderRows = HWY_DYNAMIC_DISPATCH(ReorderRows);
  reorderRows(source, sourcePitch, destination, destinationPitch, static_cast<size_t>(width),
              static_cast<size_t>(height), order.data());
  return ImageStatus::kOk;
}

namespace detail {

namespace {

// The grey mapping over smallest..largest along a path. samplesInRange: every sample is known to
// lie in smallest..largest, so the table needs no entries outside it.
void MapGrayBetween(GrayPath path, uint8_t* output, const uint16_t* input, size_t count,
                    bool invert, uint16_t smallest, uint16_t largest, bool samplesInRange) {
  const float minimum = reference::NormaliseSample(smallest);
  const float maximum = reference::NormaliseSample(largest);
  const double range = static_cast<double>(maximum) - static_cast<double>(minimum);
  if (smallest >= largest || range == 0.0) {
    std::memset(output, invert ? 255 : 0, count);
    return;
  }
  const uint32_t flip = invert ? 255u : 0u;
  const size_t values = size_t{largest} - smallest + 1;
  if (path == GrayPath::kChosen) {
    // A table of few values costs its entries plus about 0.6 per sample looked up, in samples
    // through the arithmetic (measured). Past 8192 values the samples' own estimates beat
    // even a table built from the thresholds: the lookups then scatter over the table.
    constexpr size_t kLargeTable = 8192;
    const bool eachSample = values >= kLargeTable || 5 * values > 2 * count;
    path = eachSample ? GrayPath::kEachSample : GrayPath::kTableEachValue;
  }
  if (path == GrayPath::kEachSample) {
    const uint16_t lo = samplesInRange ? 0 : smallest;
    const uint16_t hi = samplesInRange ? 0xFFFF : largest;
    HWY_DYNAMIC_DISPATCH(MapSamplesToGray)(input, count, lo, hi, minimum, range, flip, output);
    return;
  }
  // Indexed by the raw sample; smallest..largest (and the padding past it) are filled, and the
  // values outside when samples may lie there.
  alignas(64) uint8_t table[detail::kPositionTableSize];
  if (path == GrayPath::kTableEachValue) {
    HWY_DYNAMIC_DISPATCH(FillGrayTableEachValue)(smallest, largest, minimum, range, flip, table);
  } else {
    HWY_DYNAMIC_DISPATCH(FillGrayTableByThresholds)(smallest, largest, minimum, range, flip, table);
  }
  if (!samplesInRange) {
    // Below the range as its smallest sample (level 0), above it as its largest. Filled after
    // the range because its fill may run a vector past largest.
    std::memset(table, static_cast<int>(flip), smallest);
    std::memset(table + largest + 1, table[largest], size_t{65535} - largest);
  }
  HWY_DYNAMIC_DISPATCH(LookUpBytes)(input, count, table, output);
}

}  // namespace

void NormaliseSamplesAsEstimated(const uint16_t* samples, size_t count, float* normalised) {
  HWY_DYNAMIC_DISPATCH(NormaliseSamplesInFloat)(samples, count, normalised);
}

void depthToGrayVia(GrayPath path, uint8_t* output, const uint16_t* input, int32_t width,
                    int32_t height, bool invert) {
  const size_t count = PackedPixelCount(output, input, width, height);
  if (count == 0) return;
  uint16_t smallest = 0;
  uint16_t largest = 0;
  HWY_DYNAMIC_DISPATCH(FindSampleExtremes)(input, count, false, &smallest, &largest);
  MapGrayBetween(path, output, input, count, invert, smallest, largest, true);
}

void depthToGrayBetweenVia(GrayPath path, uint8_t* output, const uint16_t* input, int32_t width,
                           int32_t height, bool invert, uint16_t smallest, uint16_t largest) {
  const size_t count = PackedPixelCount(output, input, width, height);
  if (count == 0) return;
  MapGrayBetween(path, output, input, count, invert, smallest, largest, false);
}

}  // namespace detail

void depthToGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                 bool invert) {
  detail::depthToGrayVia(detail::GrayPath::kChosen, output, input, width, height, invert);
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
