/*
 * Splits grey infrared rows into 16-bit values and an 8-bit grey picture in one pass.
 */
#include "app/infrared_picture.h"

#include <cstring>

#include "runtime/cam_labels.h"

namespace depthscope {

int InfraredIntoPicture(uint32_t format, const uint8_t* pixels, int32_t pitch, int32_t width,
                        int32_t height, uint16_t* values, uint8_t* rgba) {
  if (format != kFormatIrGrey8 && format != kFormatIrGrey16) return 0;
  const bool wide = format == kFormatIrGrey16;
  for (int32_t y = 0; y < height; ++y) {
    // The pitch counts bytes and may exceed a packed row, so input and outputs step separately.
    const uint8_t* row = pixels + static_cast<size_t>(y) * pitch;
    uint16_t* out = values + static_cast<size_t>(y) * width;
    uint8_t* picture = rgba + static_cast<size_t>(y) * width * 4;
    for (int32_t x = 0; x < width; ++x) {
      uint16_t value = row[x];
      // Copied bytewise because a uint8_t pointer promises no 2-byte alignment.
      if (wide) std::memcpy(&value, row + 2 * static_cast<size_t>(x), sizeof value);
      out[x] = value;
      // The 16-bit value 0x1234 gives grey 0x12.
      const auto grey = static_cast<uint8_t>(wide ? value >> 8 : value);
      picture[4 * x] = picture[4 * x + 1] = picture[4 * x + 2] = grey;
    }
  }
  return wide ? 16 : 8;
}

}  // namespace depthscope
