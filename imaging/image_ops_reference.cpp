// One sample at a time, every rounding where the mapping's definition puts it. Kept simple on
// purpose: this is what the fast versions are checked against.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "imaging/image_ops.h"

namespace depthscope::imaging::reference {

namespace {

bool ValidOrder(const ChannelOrder& order) {
  for (int32_t channel : order) {
    if (channel < 0 || channel > 3) return false;
  }
  return true;
}

}  // namespace

float NormaliseSample(uint16_t sample) {
  return static_cast<float>(sample / 65535.0);
}

ImageStatus CopyPlane16(const uint16_t* source, int32_t sourcePitch, uint16_t* destination,
                        int32_t destinationPitch, int32_t width, int32_t height) {
  if (source == nullptr || destination == nullptr) return ImageStatus::kNullPointer;
  if (width < 0 || height < 0) return ImageStatus::kInvalidArgument;
  const auto* sourceBytes = reinterpret_cast<const uint8_t*>(source);
  auto* destinationBytes = reinterpret_cast<uint8_t*>(destination);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* sourceRow = sourceBytes + static_cast<ptrdiff_t>(y) * sourcePitch;
    uint8_t* destinationRow = destinationBytes + static_cast<ptrdiff_t>(y) * destinationPitch;
    for (int32_t x = 0; x < width; ++x) {
      // Byte-wise so that an odd pitch is still well defined.
      uint16_t sample;
      std::memcpy(&sample, sourceRow + 2 * static_cast<ptrdiff_t>(x), sizeof sample);
      std::memcpy(destinationRow + 2 * static_cast<ptrdiff_t>(x), &sample, sizeof sample);
    }
  }
  return ImageStatus::kOk;
}

ImageStatus ReorderChannels(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                            int32_t destinationPitch, int32_t width, int32_t height,
                            const ChannelOrder& order) {
  if (source == nullptr || destination == nullptr) return ImageStatus::kNullPointer;
  if (width < 0 || height < 0 || !ValidOrder(order)) return ImageStatus::kInvalidArgument;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* sourceRow = source + static_cast<ptrdiff_t>(y) * sourcePitch;
    uint8_t* destinationRow = destination + static_cast<ptrdiff_t>(y) * destinationPitch;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* pixel = sourceRow + 4 * static_cast<ptrdiff_t>(x);
      uint8_t* out = destinationRow + 4 * static_cast<ptrdiff_t>(x);
      out[0] = pixel[order[0]];
      out[1] = pixel[order[1]];
      out[2] = pixel[order[2]];
    }
  }
  return ImageStatus::kOk;
}

void depthToGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                 bool invert) {
  if (output == nullptr || input == nullptr || width <= 0 || height <= 0) return;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);

  float minimum = 65535.0f;
  float maximum = -65535.0f;
  for (size_t k = 0; k < count; ++k) {
    const float n = NormaliseSample(input[k]);
    if (n < minimum) minimum = n;
    if (maximum < n) maximum = n;
  }
  const double range = static_cast<double>(maximum) - static_cast<double>(minimum);

  for (size_t k = 0; k < count; ++k) {
    uint32_t low = 0;  // all samples equal: 0, so 255 inverted
    if (range != 0.0) {
      const float n = NormaliseSample(input[k]);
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

}  // namespace depthscope::imaging::reference
