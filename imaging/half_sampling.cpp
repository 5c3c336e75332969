// The half of a frame, compiled once per instruction set and chosen at run time. 16- and 32-bit
// pixels are the even lanes of two vectors; 24-bit pixels are picked by a byte shuffle within
// 16-byte blocks, four output pixels (12 bytes) from eight source pixels at a time, and on
// AVX-512 four such blocks side by side. All of them read every byte of the even source rows,
// which costs about twice a memcpy of the output on its own when the frame is in L2.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/half_sampling.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <cstddef>
#include <cstring>

#include "imaging/half_sampling.h"
#include "imaging/sampled_rows-inl.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void HalfRows16(const uint8_t* source, size_t sourcePitch, uint8_t* destination,
                size_t destinationPitch, size_t width, size_t height) {
  const hn::ScalableTag<uint16_t> d;
  ConvertSampledRows(d, source, sourcePitch, destination, destinationPitch, width, height, 2,
                     [](hn::Vec<decltype(d)> v) HWY_ATTR { return v; });
}

// A pixel at a time where there are no vectors.
void HalfRowsPixelwise(const uint8_t* source, size_t sourcePitch, uint8_t* destination,
                       size_t destinationPitch, size_t width, size_t height, size_t bytes) {
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      std::memcpy(destination + y * destinationPitch + bytes * x,
                  source + 2 * y * sourcePitch + 2 * bytes * x, bytes);
    }
  }
}

void HalfRows32(const uint8_t* source, size_t sourcePitch, uint8_t* destination,
                size_t destinationPitch, size_t width, size_t height) {
#if HWY_TARGET == HWY_SCALAR
  HalfRowsPixelwise(source, sourcePitch, destination, destinationPitch, width, height, 4);
#else
  const hn::ScalableTag<uint32_t> d;
  const size_t lanes = hn::Lanes(d);
  for (size_t y = 0; y < height; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(source + 2 * y * sourcePitch);
    auto* to = reinterpret_cast<uint32_t*>(destination + y * destinationPitch);
    size_t x = 0;
    for (; x + lanes <= width; x += lanes) {
      const auto even =
          hn::ConcatEven(d, hn::LoadU(d, from + 2 * x + lanes), hn::LoadU(d, from + 2 * x));
      hn::StoreU(even, d, to + x);
    }
    for (; x < width; ++x) {
      std::memcpy(destination + y * destinationPitch + 4 * x, source + 2 * y * sourcePitch + 8 * x,
                  4);
    }
  }
#endif
}

// Where 512-bit vectors have a two-table dword permute and masked memory access: 16 output
// pixels (48 bytes) from 96 source bytes at a time, the four 16-byte blocks that the 128-bit
// shuffle below takes per 4 pixels put side by side first. Returns the pixels done.
HWY_INLINE size_t HalfRow24Wide(const uint8_t* from, uint8_t* to, size_t width) {
#if HWY_TARGET == HWY_AVX3
  // Block j of `first` is source bytes 24j..24j+15, of `second` 24j+8..24j+23 (in dwords).
  const __m512i firstDwords =
      _mm512_setr_epi32(0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, 18, 19, 20, 21);
  const __m512i secondDwords =
      _mm512_setr_epi32(2, 3, 4, 5, 8, 9, 10, 11, 14, 15, 16, 17, 20, 21, 22, 23);
  // Within each block, as kFirst and kSecond below.
  const __m512i firstBytes = _mm512_broadcast_i32x4(
      _mm_setr_epi8(0, 1, 2, 6, 7, 8, 12, 13, 14, -128, -128, -128, -128, -128, -128, -128));
  const __m512i secondBytes = _mm512_broadcast_i32x4(_mm_setr_epi8(
      -128, -128, -128, -128, -128, -128, -128, -128, -128, 10, 11, 12, -128, -128, -128, -128));
  // The 12 bytes of each block, packed.
  const __m512i packed = _mm512_setr_epi32(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 0, 0, 0, 0);
  constexpr size_t kPixels = 16;
  size_t x = 0;
  for (; x + kPixels <= width; x += kPixels) {
    const uint8_t* block = from + 6 * x;
    const __m512i low = _mm512_loadu_si512(block);
    const __m512i high = _mm512_maskz_loadu_epi32(0x00FF, block + 64);  // bytes 64..95 only
    const __m512i first = _mm512_permutex2var_epi32(low, firstDwords, high);
    const __m512i second = _mm512_permutex2var_epi32(low, secondDwords, high);
    const __m512i pixels = _mm512_or_si512(_mm512_shuffle_epi8(first, firstBytes),
                                           _mm512_shuffle_epi8(second, secondBytes));
    _mm512_mask_storeu_epi32(to + 3 * x, 0x0FFF, _mm512_permutexvar_epi32(packed, pixels));
  }
  return x;
#else
  (void)from;
  (void)to;
  (void)width;
  return 0;
#endif
}

void HalfRows24(const uint8_t* source, size_t sourcePitch, uint8_t* destination,
                size_t destinationPitch, size_t width, size_t height) {
#if HWY_TARGET == HWY_SCALAR
  HalfRowsPixelwise(source, sourcePitch, destination, destinationPitch, width, height, 3);
#else
  const hn::Full128<uint8_t> d;
  // Source pixels 0, 2, 4 lie in bytes 0..14 of the block at 0, pixel 6 in bytes 10..12 of the
  // block at 8; 0x80 gives 0.
  alignas(16) static constexpr uint8_t kFirst[16] = {0,  1,    2,    6,    7,    8,    12,   13,
                                                     14, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  alignas(16) static constexpr uint8_t kSecond[16] = {
      0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 10, 11, 12, 0x80, 0x80, 0x80, 0x80};
  const auto first = hn::Load(d, kFirst);
  const auto second = hn::Load(d, kSecond);
  constexpr size_t kPixels = 4;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* from = source + 2 * y * sourcePitch;
    uint8_t* to = destination + y * destinationPitch;
    size_t x = HalfRow24Wide(from, to, width);
    // Each store writes 16 bytes for 12: the loop stops while the 4 past them are in the row.
    for (; x + kPixels + 2 <= width; x += kPixels) {
      const uint8_t* block = from + 6 * x;
      const auto out = hn::Or(hn::TableLookupBytesOr0(hn::LoadU(d, block), first),
                              hn::TableLookupBytesOr0(hn::LoadU(d, block + 8), second));
      hn::StoreU(out, d, to + 3 * x);
    }
    for (; x < width; ++x) std::memcpy(to + 3 * x, from + 6 * x, 3);
  }
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(HalfRows16);
HWY_EXPORT(HalfRows24);
HWY_EXPORT(HalfRows32);

ImageStatus SampleHalf(const uint8_t* source, size_t sourcePitch, uint8_t* destination,
                       size_t destinationPitch, uint32_t width, uint32_t height,
                       uint32_t bytesPerPixel) {
  if (source == nullptr || destination == nullptr) return ImageStatus::kNullPointer;
  switch (bytesPerPixel) {
    case 2:
      HWY_DYNAMIC_DISPATCH(HalfRows16)
      (source, sourcePitch, destination, destinationPitch, width, height);
      return ImageStatus::kOk;
    case 3:
      HWY_DYNAMIC_DISPATCH(HalfRows24)
      (source, sourcePitch, destination, destinationPitch, width, height);
      return ImageStatus::kOk;
    case 4:
      HWY_DYNAMIC_DISPATCH(HalfRows32)
      (source, sourcePitch, destination, destinationPitch, width, height);
      return ImageStatus::kOk;
    default:
      return ImageStatus::kInvalidArgument;
  }
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
