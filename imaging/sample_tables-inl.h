// Kernels shared by the depth mappings (image_ops.cpp, depth_colour_maps.cpp): the extremes of a
// frame's samples, byte runs of a table indexed by sample value, and lookups through such a
// table. Compiled once per instruction set: include after <hwy/highway.h> in a file that goes
// through <hwy/foreach_target.h>.

// Per-target include guard, as Highway's own -inl headers do.
#if defined(DEPTHSCOPE_IMAGING_SAMPLE_TABLES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef DEPTHSCOPE_IMAGING_SAMPLE_TABLES_INL_H_
#undef DEPTHSCOPE_IMAGING_SAMPLE_TABLES_INL_H_
#else
#define DEPTHSCOPE_IMAGING_SAMPLE_TABLES_INL_H_
#endif

#include <hwy/highway.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Smallest and largest of count >= 1 samples; with skipZero, of those that are not 0 (no
// reading), and then *largest == 0 means there was none. The minimum is taken of sample - bias
// in 16-bit arithmetic, which moves 0 to 65535 when the bias is 1.
inline void FindSampleExtremes(const uint16_t* HWY_RESTRICT input, size_t count, bool skipZero,
                               uint16_t* smallest, uint16_t* largest) {
  const hn::ScalableTag<uint16_t> d;
  const size_t lanes = hn::Lanes(d);
  const uint16_t bias = skipZero ? 1 : 0;
  if (count < lanes) {
    uint16_t lo = static_cast<uint16_t>(input[0] - bias);
    uint16_t hi = input[0];
    for (size_t k = 1; k < count; ++k) {
      const auto biased = static_cast<uint16_t>(input[k] - bias);
      lo = biased < lo ? biased : lo;
      hi = input[k] > hi ? input[k] : hi;
    }
    *smallest = static_cast<uint16_t>(lo + bias);
    *largest = hi;
    return;
  }
  const auto biasV = hn::Set(d, bias);
  auto hi = hn::LoadU(d, input);
  auto lo = hn::Sub(hi, biasV);
  size_t k = lanes;
  for (; k + lanes <= count; k += lanes) {
    const auto v = hn::LoadU(d, input + k);
    lo = hn::Min(lo, hn::Sub(v, biasV));
    hi = hn::Max(hi, v);
  }
  if (k < count) {
    // Overlaps samples already seen, which does not change an extreme.
    const auto v = hn::LoadU(d, input + count - lanes);
    lo = hn::Min(lo, hn::Sub(v, biasV));
    hi = hn::Max(hi, v);
  }
  *smallest = static_cast<uint16_t>(hn::GetLane(hn::MinOfLanes(d, lo)) + bias);
  *largest = hn::GetLane(hn::MaxOfLanes(d, hi));
}

// table[from..to) := value, in whole vectors that may write up to one vector past `to`: the
// caller fills what follows afterwards or has HWY_MAX_BYTES of padding there.
HWY_INLINE void FillTableRun(uint8_t* HWY_RESTRICT table, size_t from, size_t to, uint8_t value) {
  const hn::ScalableTag<uint8_t> d8;
  const size_t lanes = hn::Lanes(d8);
  const auto v = hn::Set(d8, value);
  for (size_t at = from; at < to; at += lanes) hn::StoreU(v, d8, table + at);
}

// output[k] := table[input[k]] for 8 samples. Scalar loads beat a 32-bit gather at byte
// offsets on the processors we measured. Eight lookups go into one store: byte stores between
// the table loads made each load wait on the processor's check that it does not read what a
// store is writing.
HWY_INLINE void LookUpEightBytes(const uint16_t* HWY_RESTRICT input, const uint8_t* table,
                                 uint8_t* HWY_RESTRICT output) {
  uint64_t word = 0;
  for (size_t j = 0; j < 8; ++j) word |= uint64_t{table[input[j]]} << (8 * j);
  std::memcpy(output, &word, sizeof word);
}

// output[k] := table[input[k]] for count samples.
inline void LookUpBytes(const uint16_t* HWY_RESTRICT input, size_t count, const uint8_t* table,
                        uint8_t* HWY_RESTRICT output) {
  size_t k = 0;
  if constexpr (std::endian::native == std::endian::little) {
#if HWY_TARGET != HWY_SCALAR
    // A depth frame's flat surfaces give runs of one sample: a vector of them is one lookup
    // and one store, and a vector that is not costs one compare more.
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    for (; k + lanes <= count; k += lanes) {
      const uint16_t first = input[k];
      if (hn::AllTrue(d16, hn::Eq(hn::LoadU(d16, input + k), hn::Set(d16, first)))) {
        hn::StoreU(hn::Set(d8, table[first]), d8, output + k);
        continue;
      }
      size_t j = 0;
      for (; j + 8 <= lanes; j += 8) LookUpEightBytes(input + k + j, table, output + k + j);
      for (; j < lanes; ++j) output[k + j] = table[input[k + j]];
    }
#endif
    for (; k + 8 <= count; k += 8) LookUpEightBytes(input + k, table, output + k);
  }
  for (; k < count; ++k) output[k] = table[input[k]];
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#endif  // per-target include guard
