// Depth unit conversions, compiled once per instruction set and chosen at run time.
//
// 100 um -> mm stays in 16-bit lanes: (v + 5) / 10 is ((v + 1) / 2 + 2) / 5, whose terms fit 16
// bits, and / 5 is a multiply-high by 52429 and a shift (exact below 65536).
// The reciprocal model is computed in 32-bit float lanes by the same operations as the reference,
// each correctly rounded (no fused multiply-add), so the two agree on every target. The division
// is not the costly step: the operations around it are. Where x86 rounds to int32 in one
// instruction (as nearbyint rounds) and packs int32 to uint16 with unsigned saturation, those
// two do the rounding and the packing; elsewhere adding 2^23 and one pack back to 16 bits
// replace the conversion to integers and its overflow fix-up.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/depth_units.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "imaging/depth_units.h"
#include "imaging/sampled_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void TenthsRows(const uint8_t* source, size_t sourcePitch, uint8_t* destination,
                size_t destinationPitch, size_t width, size_t height, size_t step) {
  const hn::ScalableTag<uint16_t> d;
  const auto two = hn::Set(d, 2);
  const auto fifth = hn::Set(d, 52429);
  const auto one = hn::Set(d, 1);
  const auto convert = [&](hn::Vec<decltype(d)> tenths) HWY_ATTR {
    const auto half = hn::Add(hn::AverageRound(tenths, hn::Zero(d)), two);
    const auto mm = hn::ShiftRight<2>(hn::MulHigh(half, fifth));
    // A reading under 0.5 mm stays a reading.
    return hn::Max(mm, hn::Min(tenths, one));
  };
  ConvertSampledRows(d, source, sourcePitch, destination, destinationPitch, width, height, step,
                     convert);
}

#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4
// Float lanes to the nearest int32 in one instruction, without the overflow fix-up of
// Highway's NearestInt; and int32 lanes packed to uint16 with unsigned saturation, within
// each 128-bit block (as ReorderDemote2To packs).
template <class V>
HWY_INLINE auto RoundToInt(V v) {
  const hn::RebindToSigned<hn::DFromV<V>> di;
#if HWY_TARGET == HWY_AVX3
  if constexpr (sizeof(v.raw) == 64) return hn::Vec<decltype(di)>{_mm512_cvtps_epi32(v.raw)};
#endif
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX2
  if constexpr (sizeof(v.raw) == 32) return hn::Vec<decltype(di)>{_mm256_cvtps_epi32(v.raw)};
#endif
  if constexpr (sizeof(v.raw) == 16) return hn::Vec<decltype(di)>{_mm_cvtps_epi32(v.raw)};
}

template <class D16, class V32>
HWY_INLINE hn::Vec<D16> PackUnsigned(D16 /* d16 */, V32 low, V32 high) {
#if HWY_TARGET == HWY_AVX3
  if constexpr (sizeof(low.raw) == 64) {
    return hn::Vec<D16>{_mm512_packus_epi32(low.raw, high.raw)};
  }
#endif
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX2
  if constexpr (sizeof(low.raw) == 32) {
    return hn::Vec<D16>{_mm256_packus_epi32(low.raw, high.raw)};
  }
#endif
  if constexpr (sizeof(low.raw) == 16) return hn::Vec<D16>{_mm_packus_epi32(low.raw, high.raw)};
}
#endif

void ReciprocalRows(const detail::SingleReciprocal& model, const uint8_t* source,
                    size_t sourcePitch, uint8_t* destination, size_t destinationPitch, size_t width,
                    size_t height, size_t step) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const auto scale = hn::Set(df, model.scale);
  const auto poleHigh = hn::Set(df, model.poleHigh);
  const auto poleLow = hn::Set(df, model.poleLow);
  // Invalid raws may give anything here, even a negative or infinite distance; they are
  // replaced by 0 afterwards.
  const auto distance = [&](hn::Vec<decltype(di)> raw) HWY_ATTR {
    const auto denominator = hn::Add(hn::Sub(poleHigh, hn::ConvertTo(df, raw)), poleLow);
    return hn::Div(scale, denominator);
  };
#if HWY_TARGET == HWY_SCALAR
  const hn::Rebind<uint16_t, decltype(df)> d16;
  const auto firstInvalid = hn::Set(d16, model.firstInvalid);
  const auto convert = [&](hn::Vec<decltype(d16)> raw) HWY_ATTR {
    const auto mm = hn::DemoteTo(d16, hn::NearestInt(distance(hn::PromoteTo(di, raw))));
    return hn::IfThenElseZero(hn::Lt(raw, firstInvalid), mm);
  };
#else
  // A whole vector of samples in two halves of 32-bit lanes: the zips and the pack both work
  // within 128-bit blocks, so the pack puts every sample back where the zips took it from.
  const hn::ScalableTag<uint16_t> d16;
  const hn::Repartition<uint32_t, decltype(d16)> du32;
  const hn::Repartition<int16_t, decltype(d16)> di16;
  const auto firstInvalid = hn::Set(d16, model.firstInvalid);
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_SSE4
  // cvtps2dq rounds as nearbyint does (in the current mode, ties to even by default), and a
  // valid distance (0..65535.5) never leaves int32; the unsigned pack keeps 0..65535 as it is.
  (void)di16;
  const auto convert = [&](hn::Vec<decltype(d16)> raw) HWY_ATTR {
    const auto zero = hn::Zero(d16);
    const auto low = RoundToInt(distance(hn::BitCast(di, hn::ZipLower(du32, raw, zero))));
    const auto high = RoundToInt(distance(hn::BitCast(di, hn::ZipUpper(du32, raw, zero))));
    return hn::IfThenElseZero(hn::Lt(raw, firstInvalid), PackUnsigned(d16, low, high));
  };
#else
  // A valid distance lies in 0..65535.5, so adding 2^23 rounds it to an integer, ties to even
  // as nearbyint does, and leaves that integer in the low bits; taking 2^23's bits and 32768
  // away leaves it, less 32768, in an int16.
  const auto roundingBias = hn::Set(df, 8388608.0f);
  const auto bitsBias = hn::Set(di, 0x4B000000 + 0x8000);
  const auto rounded = [&](hn::Vec<decltype(du32)> raw) HWY_ATTR {
    const auto biased = hn::Add(distance(hn::BitCast(di, raw)), roundingBias);
    return hn::Sub(hn::BitCast(di, biased), bitsBias);
  };
  const auto convert = [&](hn::Vec<decltype(d16)> raw) HWY_ATTR {
    const auto zero = hn::Zero(d16);
    const auto low = rounded(hn::ZipLower(du32, raw, zero));
    const auto high = rounded(hn::ZipUpper(du32, raw, zero));
    const auto mm =
        hn::Xor(hn::BitCast(d16, hn::ReorderDemote2To(di16, low, high)), hn::Set(d16, 0x8000));
    return hn::IfThenElseZero(hn::Lt(raw, firstInvalid), mm);
  };
#endif
#endif
  ConvertSampledRows(d16, source, sourcePitch, destination, destinationPitch, width, height, step,
                     convert);
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(TenthsRows);
HWY_EXPORT(ReciprocalRows);

ImageStatus TenthMillimetresToMillimetres(const uint8_t* source, size_t sourcePitch,
                                          uint8_t* destination, size_t destinationPitch,
                                          uint32_t width, uint32_t height, uint32_t step) {
  const ImageStatus status = detail::CheckSampling(source, destination, step);
  if (status != ImageStatus::kOk) return status;
  HWY_DYNAMIC_DISPATCH(TenthsRows)
  (source, sourcePitch, destination, destinationPitch, width, height, step);
  return ImageStatus::kOk;
}

ImageStatus ReciprocalDepthToMillimetres(const ReciprocalDepthModel& model, const uint8_t* source,
                                         size_t sourcePitch, uint8_t* destination,
                                         size_t destinationPitch, uint32_t width, uint32_t height,
                                         uint32_t step) {
  detail::SingleReciprocal single{};
  if (!detail::SingleOf(model, &single)) return ImageStatus::kInvalidArgument;
  const ImageStatus status = detail::CheckSampling(source, destination, step);
  if (status != ImageStatus::kOk) return status;
  HWY_DYNAMIC_DISPATCH(ReciprocalRows)
  (single, source, sourcePitch, destination, destinationPitch, width, height, step);
  return ImageStatus::kOk;
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
