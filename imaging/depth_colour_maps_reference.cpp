// One sample at a time in the plainest form: what the fast colour maps are checked against.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "imaging/depth_colour_maps.h"
#include "imaging/image_ops.h"
#include "imaging/turbo_palette.h"

namespace depthscope::imaging::reference {

namespace {

bool HasPixels(const void* output, const uint16_t* input, int32_t width, int32_t height) {
  return output != nullptr && input != nullptr && width > 0 && height > 0;
}

size_t PixelCount(int32_t width, int32_t height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height);
}

uint16_t Clamp(uint16_t sample, uint16_t lo, uint16_t hi) {
  return sample < lo ? lo : (sample > hi ? hi : sample);
}

// round(steps * (sample - near) / (far - near)) for near < far, sample clamped to near..far,
// halves up, in exact integers.
uint32_t RoundedPosition(uint16_t sample, uint16_t nearSample, uint16_t farSample, uint32_t steps) {
  const uint64_t offset = Clamp(sample, nearSample, farSample) - nearSample;
  const uint64_t span = farSample - nearSample;
  return static_cast<uint32_t>((2 * steps * offset + span) / (2 * span));
}

}  // namespace

void depthToGrayBetween(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                        bool invert, uint16_t smallest, uint16_t largest) {
  if (!HasPixels(output, input, width, height)) return;
  if (largest < smallest) largest = smallest;
  // depthToGray's steps, each sample first clamped into the range.
  const float minimum = NormaliseSample(smallest);
  const float maximum = NormaliseSample(largest);
  const double range = static_cast<double>(maximum) - static_cast<double>(minimum);
  const size_t count = PixelCount(width, height);
  for (size_t k = 0; k < count; ++k) {
    uint32_t low = 0;  // an empty range: as an all-equal frame
    if (range != 0.0) {
      const float n = NormaliseSample(Clamp(input[k], smallest, largest));
      const float difference = n - minimum;
      const float t = static_cast<float>(difference / range);
      const float s = std::sqrt(t);
      const float g = s * 1000.0f;
      const auto i = static_cast<int32_t>(g);
      low = static_cast<uint32_t>(i) & 0xFFu;
    }
    output[k] = static_cast<uint8_t>(invert ? 255u - low : low);
  }
}

void depthToLinearGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                       uint16_t nearSample, uint16_t farSample) {
  if (!HasPixels(output, input, width, height)) return;
  const size_t count = PixelCount(width, height);
  for (size_t k = 0; k < count; ++k) {
    uint8_t grey = 0;  // no reading
    if (input[k] != 0) {
      grey =
          nearSample >= farSample
              ? 255
              : static_cast<uint8_t>(255 - RoundedPosition(input[k], nearSample, farSample, 254));
    }
    output[k] = grey;
  }
}

void depthToTurbo(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                  uint16_t nearSample, uint16_t farSample) {
  if (!HasPixels(output, input, width, height)) return;
  const size_t count = PixelCount(width, height);
  for (size_t k = 0; k < count; ++k) {
    TurboColour colour = {0, 0, 0, 255};  // no reading
    if (input[k] != 0) {
      const uint32_t entry =
          nearSample >= farSample ? 0 : RoundedPosition(input[k], nearSample, farSample, 255);
      colour = kTurboPalette[entry];
    }
    std::memcpy(output + 4 * k, colour.data(), colour.size());
  }
}

bool DepthReadingExtremes(const uint16_t* input, int32_t width, int32_t height, uint16_t* smallest,
                          uint16_t* largest) {
  if (smallest == nullptr || largest == nullptr || !HasPixels(smallest, input, width, height)) {
    return false;
  }
  const size_t count = PixelCount(width, height);
  uint16_t lo = 65535;
  uint16_t hi = 0;
  for (size_t k = 0; k < count; ++k) {
    if (input[k] == 0) continue;
    if (input[k] < lo) lo = input[k];
    if (input[k] > hi) hi = input[k];
  }
  if (hi == 0) return false;
  *smallest = lo;
  *largest = hi;
  return true;
}

}  // namespace depthscope::imaging::reference
