// Row fills, compiled once per instruction set and chosen at run time: whole vectors along the
// row, then the last few elements one at a time, so that nothing past the row is touched.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/row_fill.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "imaging/row_fill.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

template <typename T>
HWY_INLINE void FillLanes(T* HWY_RESTRICT row, size_t count, T value) {
  const hn::ScalableTag<T> d;
  const size_t lanes = hn::Lanes(d);
  const auto v = hn::Set(d, value);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) hn::StoreU(v, d, row + i);
  for (; i < count; ++i) row[i] = value;
}

void FillSamples16Lanes(uint16_t* row, size_t count, uint16_t value) {
  FillLanes(row, count, value);
}

void FillPixels32Lanes(uint8_t* row, size_t count, uint32_t pixel) {
  size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
  const hn::ScalableTag<uint32_t> d;
  const hn::Repartition<uint8_t, decltype(d)> d8;
  const size_t lanes = hn::Lanes(d);
  const auto v = hn::BitCast(d8, hn::Set(d, pixel));
  // Byte stores: the row need not be 4-byte aligned.
  for (; i + lanes <= count; i += lanes) hn::StoreU(v, d8, row + 4 * i);
#endif
  for (; i < count; ++i) std::memcpy(row + 4 * i, &pixel, sizeof pixel);
}

void ReplaceSamples16Lanes(uint16_t* row, size_t count, uint16_t from, uint16_t to) {
  const hn::ScalableTag<uint16_t> d;
  const size_t lanes = hn::Lanes(d);
  const auto fromV = hn::Set(d, from);
  const auto toV = hn::Set(d, to);
  size_t i = 0;
  for (; i + lanes <= count; i += lanes) {
    const auto v = hn::LoadU(d, row + i);
    hn::StoreU(hn::IfThenElse(hn::Eq(v, fromV), toV, v), d, row + i);
  }
  for (; i < count; ++i) {
    if (row[i] == from) row[i] = to;
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(FillSamples16Lanes);
HWY_EXPORT(FillPixels32Lanes);
HWY_EXPORT(ReplaceSamples16Lanes);

void FillSamples16(uint16_t* row, size_t count, uint16_t value) {
  HWY_DYNAMIC_DISPATCH(FillSamples16Lanes)(row, count, value);
}

void FillPixels32(uint8_t* row, size_t count, uint32_t pixel) {
  HWY_DYNAMIC_DISPATCH(FillPixels32Lanes)(row, count, pixel);
}

void ReplaceSamples16(uint16_t* row, size_t count, uint16_t from, uint16_t to) {
  HWY_DYNAMIC_DISPATCH(ReplaceSamples16Lanes)(row, count, from, to);
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
