// The ways depthToGray and depthToGrayBetween can map a frame. Each picks one per frame; the tests
// run each of them against the reference and the benchmarks measure them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace depthscope::imaging::detail {

enum class GrayPath {
  kChosen,           // what depthToGray does: the cheapest of the others for the frame
  kEachSample,       // every sample through the arithmetic
  kTableEachValue,   // a byte per sample value between the extremes, each through the arithmetic
  kTableThresholds,  // the same table, built from the places where the ramp steps up
};

// Bytes a grey table keeps past its last sample value: room for a vector store of one
// double per byte and for a 32-bit gather at the last value.
inline constexpr size_t kGrayTablePadding = 64;

// A table from every sample value to a byte, with that padding.
inline constexpr size_t kPositionTableSize = 65536 + kGrayTablePadding;

// width * height, or 0 when there is nothing to map: a null pointer or a side not positive.
inline size_t PackedPixelCount(const void* output, const uint16_t* input, int32_t width,
                               int32_t height) {
  if (output == nullptr || input == nullptr || width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

// sample / 65535 rounded to float as the per-sample estimate computes it, in float arithmetic
// only (it must equal reference::NormaliseSample for every sample), for count samples.
void NormaliseSamplesAsEstimated(const uint16_t* samples, size_t count, float* normalised);

// depthToGray(output, input, width, height, invert) along the given path.
void depthToGrayVia(GrayPath path, uint8_t* output, const uint16_t* input, int32_t width,
                    int32_t height, bool invert);

// depthToGrayBetween(output, input, width, height, invert, smallest, largest) along the given
// path.
void depthToGrayBetweenVia(GrayPath path, uint8_t* output, const uint16_t* input, int32_t width,
                           int32_t height, bool invert, uint16_t smallest, uint16_t largest);

}  // namespace depthscope::imaging::detail
