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

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/image_ops.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "imaging/image_ops.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Smallest and largest of count >= 1 samples.
void FindSampleExtremes(const uint16_t* HWY_RESTRICT input, size_t count, uint16_t* smallest,
                        uint16_t* largest) {
  const hn::ScalableTag<uint16_t> d;
  const size_t lanes = hn::Lanes(d);
  if (count < lanes) {
    uint16_t lo = input[0];
    uint16_t hi = input[0];
    for (size_t k = 1; k < count; ++k) {
      lo = input[k] < lo ? input[k] : lo;
      hi = input[k] > hi ? input[k] : hi;
    }
    *smallest = lo;
    *largest = hi;
    return;
  }
  auto lo = hn::LoadU(d, input);
  auto hi = lo;
  size_t k = lanes;
  for (; k + lanes <= count; k += lanes) {
    const auto v = hn::LoadU(d, input + k);
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  if (k < count) {
    // Overlaps samples already seen, which does not change an extreme.
    const auto v = hn::LoadU(d, input + count - lanes);
    lo = hn::Min(lo, v);
    hi = hn::Max(hi, v);
  }
  *smallest = hn::GetLane(hn::MinOfLanes(d, lo));
  *largest = hn::GetLane(hn::MaxOfLanes(d, hi));
}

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

// Maps count samples to grey bytes given the frame's smallest normalised value and its range
// (> 0); flip is 255 to invert, else 0.
void MapSamplesToGray(const uint16_t* HWY_RESTRICT input, size_t count, float minimum, double range,
                      uint32_t flip, uint8_t* HWY_RESTRICT output) {
  const hn::ScalableTag<double> d64;
  const hn::Rebind<float, decltype(d64)> df;
  const hn::Rebind<int32_t, decltype(d64)> di;
  const hn::Rebind<uint32_t, decltype(d64)> du32;
  const hn::Rebind<uint16_t, decltype(d64)> du16;
  const hn::Rebind<uint8_t, decltype(d64)> du8;
  const size_t lanes = hn::Lanes(d64);

  const auto inverse65535 = hn::Set(d64, 1.0 / 65535.0);
  const auto minimumV = hn::Set(df, minimum);
  const auto rangeV = hn::Set(d64, range);
  const auto reciprocalV = hn::Set(d64, 1.0 / range);
  const auto scale = hn::Set(df, 1000.0f);
  const auto twoPow23 = hn::Set(df, 8388608.0f);
  const auto lowByte = hn::Set(du32, 0xFF);
  const auto flipV = hn::Set(du32, flip);

  const auto mapLanes = [&](const uint16_t* from, uint8_t* to) HWY_ATTR {
    const auto samples = hn::PromoteTo(d64, hn::PromoteTo(di, hn::LoadU(du16, from)));
    const auto n = hn::DemoteTo(df, hn::Mul(samples, inverse65535));
    const auto difference = hn::PromoteTo(d64, hn::Sub(n, minimumV));
    auto quotient = hn::Mul(difference, reciprocalV);
    if (HWY_UNLIKELY(!hn::AllFalse(d64, NearFloatMidpoint(d64, quotient)))) {
      quotient = hn::Div(difference, rangeV);
    }
    const auto g = hn::Mul(hn::Sqrt(hn::DemoteTo(df, quotient)), scale);
    // g lies in 0..1000, so truncation is Floor, and adding 2^23 to the result is exact and
    // leaves the integer in the low mantissa bits: its low byte is i mod 256.
    const auto bits = hn::BitCast(du32, hn::Add(hn::Floor(g), twoPow23));
    hn::StoreU(hn::TruncateTo(du8, hn::Xor(hn::And(bits, lowByte), flipV)), du8, to);
  };

  size_t k = 0;
  for (; k + lanes <= count; k += lanes) mapLanes(input + k, output + k);
  if (k < count) {
    // The last few samples go through the same lanes via small buffers; the unused lanes
    // repeat a sample of the frame so that they stay inside its range.
    constexpr size_t kCapacity = 64;  // at least the lanes of any target
    static_assert(kCapacity >= HWY_MAX_BYTES / sizeof(double));
    uint16_t tailIn[kCapacity];
    uint8_t tailOut[kCapacity];
    const size_t rest = count - k;
    for (size_t j = 0; j < lanes; ++j) tailIn[j] = input[k];
    std::memcpy(tailIn, input + k, rest * sizeof(uint16_t));
    mapLanes(tailIn, tailOut);
    std::memcpy(output + k, tailOut, rest);
  }
}

void ReorderRow(const uint8_t* HWY_RESTRICT source, uint8_t* HWY_RESTRICT destination,
                size_t pixels, const int32_t* order) {
  const hn::ScalableTag<uint8_t> d;
  const size_t lanes = hn::Lanes(d);
  size_t x = 0;
  if (lanes >= 4) {
    constexpr size_t kMaxLanes = HWY_MAX_BYTES;
    HWY_ALIGN uint8_t pattern[kMaxLanes];
    HWY_ALIGN uint8_t keep[kMaxLanes];
    for (size_t j = 0; j < lanes; ++j) {
      const size_t base = j & ~size_t{3};
      const size_t channel = j & 3;
      // Byte 3 is never stored; the pattern just has to stay inside the 16-byte block.
      pattern[j] = static_cast<uint8_t>(base + (channel == 3 ? 3 : order[channel]));
      keep[j] = channel == 3 ? 0 : 0xFF;
    }
    const auto indices = hn::Load(d, pattern);
    const auto mask = hn::Ne(hn::Load(d, keep), hn::Zero(d));
    const size_t pixelsPerVector = lanes / 4;
    for (; x + pixelsPerVector <= pixels; x += pixelsPerVector) {
      const auto v = hn::LoadU(d, source + 4 * x);
      hn::BlendedStore(hn::TableLookupBytes(v, indices), mask, d, destination + 4 * x);
    }
  }
  for (; x < pixels; ++x) {
    const uint8_t* pixel = source + 4 * x;
    uint8_t* out = destination + 4 * x;
    out[0] = pixel[order[0]];
    out[1] = pixel[order[1]];
    out[2] = pixel[order[2]];
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(FindSampleExtremes);
HWY_EXPORT(MapSamplesToGray);
HWY_EXPORT(ReorderRow);

ImageStatus CopyPlane16(const uint16_t* source, int32_t sourcePitch, uint16_t* destination,
                        int32_t destinationPitch, int32_t width, int32_t height) {
  if (source == nullptr || destination == nullptr) return ImageStatus::kNullPointer;
  if (width < 0 || height < 0) return ImageStatus::kInvalidArgument;
  // The C library's memcpy is already vectorised and dispatched per processor; rows are the
  // only thing to add.
  const size_t rowBytes = static_cast<size_t>(width) * sizeof(uint16_t);
  if (rowBytes == 0 || height == 0) return ImageStatus::kOk;
  const auto* from = reinterpret_cast<const uint8_t*>(source);
  auto* to = reinterpret_cast<uint8_t*>(destination);
  if (static_cast<size_t>(sourcePitch) == rowBytes &&
      static_cast<size_t>(destinationPitch) == rowBytes) {
    std::memcpy(to, from, rowBytes * static_cast<size_t>(height));
    return ImageStatus::kOk;
  }
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(to + static_cast<ptrdiff_t>(y) * destinationPitch,
                from + static_cast<ptrdiff_t>(y) * sourcePitch, rowBytes);
  }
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
  const auto reorderRow = HWY_DYNAMIC_DISPATCH(ReorderRow);
  for (int32_t y = 0; y < height; ++y) {
    reorderRow(source + static_cast<ptrdiff_t>(y) * sourcePitch,
               destination + static_cast<ptrdiff_t>(y) * destinationPitch,
               static_cast<size_t>(width), order.data());
  }
  return ImageStatus::kOk;
}

void depthToGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                 bool invert) {
  if (output == nullptr || input == nullptr || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  uint16_t smallest = 0;
  uint16_t largest = 0;
  HWY_DYNAMIC_DISPATCH(FindSampleExtremes)(input, count, &smallest, &largest);
  const float minimum = reference::NormaliseSample(smallest);
  const float maximum = reference::NormaliseSample(largest);
  const double range = static_cast<double>(maximum) - static_cast<double>(minimum);
  if (range == 0.0) {
    std::memset(output, invert ? 255 : 0, count);
    return;
  }
  HWY_DYNAMIC_DISPATCH(MapSamplesToGray)(input, count, minimum, range, invert ? 255u : 0u, output);
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
