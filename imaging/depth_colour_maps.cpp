// Fast depth colour maps, compiled once per instruction set and chosen at run time.
//
// Once the range is known, each output depends only on the sample value, so every map first
// writes a table from sample value to output byte (64 KiB, on the stack) and then looks the
// frame's samples up in it, as depthToGray does for large frames. The linear grey and the turbo
// position are step functions of the sample with at most 256 steps, so their tables are written
// as runs between the exact integer thresholds where a step begins, not value by value; every
// entry is the reference's integer rounding, so the bytes are the same.

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "imaging/depth_colour_maps.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
// Must come after foreach_target.h.
#include <hwy/highway.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "imaging/depth_colour_maps.h"
#include "imaging/gray_paths.h"
#include "imaging/sample_tables-inl.h"
#include "imaging/turbo_palette.h"

HWY_BEFORE_NAMESPACE();
namespace depthscope::imaging {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// table[s] := levelBytes[round(steps * (c - near) / (far - near))] for every sample value s,
// with c = s clamped to near..far and halves rounded up; levelBytes[0] everywhere when
// near >= far. Then table[0] := noReading. Level k (1..steps) begins at the smallest offset x
// with 2 * steps * x + span >= 2 * span * k, that is x = ceil(span * (2k - 1) / (2 * steps)).
void FillPositionTable(uint16_t nearSample, uint16_t farSample, uint32_t steps,
                       const uint8_t* levelBytes, uint8_t noReading, uint8_t* HWY_RESTRICT table) {
  static_assert(detail::kGrayTablePadding >= HWY_MAX_BYTES);
  size_t start = 0;
  uint32_t level = 0;
  if (nearSample < farSample) {
    const uint64_t span = farSample - nearSample;
    for (uint32_t k = 1; k <= steps; ++k) {
      const uint64_t numerator = span * (2 * uint64_t{k} - 1);
      const uint64_t denominator = 2 * uint64_t{steps};
      const size_t begin = nearSample + (numerator + denominator - 1) / denominator;
      // Runs go up in order, so a run's last vector, which may pass its end, is overwritten by
      // the next one; an empty run is a level no sample value lands on.
      if (begin > start) {
        FillTableRun(table, start, begin, levelBytes[level]);
        start = begin;
      }
      level = k;
    }
  }
  FillTableRun(table, start, 65536, levelBytes[level]);
  table[0] = noReading;
}

// output pixel k := palette[entries[input[k]]], or noReading where input[k] is 0.
void LookUpColours(const uint16_t* HWY_RESTRICT input, size_t count,
                   const uint8_t* HWY_RESTRICT entries, const uint32_t* HWY_RESTRICT palette,
                   uint32_t noReading, uint8_t* HWY_RESTRICT output) {
  const auto colourOf = [&](uint16_t sample) {
    const uint32_t colour = palette[entries[sample]];
    return sample != 0 ? colour : noReading;
  };
  size_t k = 0;
  // Two pixels per store, for the reason LookUpBytes gives.
  for (; std::endian::native == std::endian::little && k + 2 <= count; k += 2) {
    const uint64_t pair = uint64_t{colourOf(input[k])} | uint64_t{colourOf(input[k + 1])} << 32;
    std::memcpy(output + 4 * k, &pair, sizeof pair);
  }
  for (; k < count; ++k) {
    const uint32_t colour = colourOf(input[k]);
    std::memcpy(output + 4 * k, &colour, sizeof colour);
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace depthscope::imaging
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace depthscope::imaging {

HWY_EXPORT(FindSampleExtremes);
HWY_EXPORT(FillPositionTable);
HWY_EXPORT(LookUpBytes);
HWY_EXPORT(LookUpColours);

namespace {

// The palette as words holding the bytes in memory order, for four-byte stores.
constexpr std::array<uint32_t, 256> kTurboWords = [] {
  std::array<uint32_t, 256> words{};
  for (size_t k = 0; k < words.size(); ++k) words[k] = std::bit_cast<uint32_t>(kTurboPalette[k]);
  return words;
}();
constexpr uint32_t kNoReadingWord = std::bit_cast<uint32_t>(TurboColour{0, 0, 0, 255});

}  // namespace

void depthToGrayBetween(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                        bool invert, uint16_t smallest, uint16_t largest) {
  detail::depthToGrayBetweenVia(detail::GrayPath::kChosen, output, input, width, height, invert,
                                smallest, largest);
}

void depthToLinearGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                       uint16_t nearSample, uint16_t farSample) {
  const size_t count = detail::PackedPixelCount(output, input, width, height);
  if (count == 0) return;
  constexpr uint32_t kSteps = 254;  // 255 at near down to 1 at far
  std::array<uint8_t, kSteps + 1> levelBytes;
  for (uint32_t k = 0; k <= kSteps; ++k) levelBytes[k] = static_cast<uint8_t>(255 - k);
  alignas(64) uint8_t table[detail::kPositionTableSize];
  HWY_DYNAMIC_DISPATCH(FillPositionTable)
  (nearSample, farSample, kSteps, levelBytes.data(), 0, table);
  HWY_DYNAMIC_DISPATCH(LookUpBytes)(input, count, table, output);
}

void depthToTurbo(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                  uint16_t nearSample, uint16_t farSample) {
  const size_t count = detail::PackedPixelCount(output, input, width, height);
  if (count == 0) return;
  constexpr uint32_t kSteps = 255;  // the palette's entries
  std::array<uint8_t, kSteps + 1> levelBytes;
  for (uint32_t k = 0; k <= kSteps; ++k) levelBytes[k] = static_cast<uint8_t>(k);
  alignas(64) uint8_t entries[detail::kPositionTableSize];
  // Entry 0 for no reading too: LookUpColours puts the no-reading colour there.
  HWY_DYNAMIC_DISPATCH(FillPositionTable)
  (nearSample, farSample, kSteps, levelBytes.data(), 0, entries);
  HWY_DYNAMIC_DISPATCH(LookUpColours)
  (input, count, entries, kTurboWords.data(), kNoReadingWord, output);
}

bool DepthReadingExtremes(const uint16_t* input, int32_t width, int32_t height, uint16_t* smallest,
                          uint16_t* largest) {
  if (smallest == nullptr || largest == nullptr) return false;
  const size_t count = detail::PackedPixelCount(smallest, input, width, height);
  if (count == 0) return false;
  uint16_t lo = 0;
  uint16_t hi = 0;
  HWY_DYNAMIC_DISPATCH(FindSampleExtremes)(input, count, true, &lo, &hi);
  if (hi == 0) return false;  // no reading
  *smallest = lo;
  *largest = hi;
  return true;
}

}  // namespace depthscope::imaging
#endif  // HWY_ONCE
