#include "provider_kit/frame_formats.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

namespace depthscope::kit {

size_t ConvertibleSlot(uint32_t format) {
  size_t slot = 0;
  while (slot < kConvertibleCount && kConvertibleFormats[slot] != format) ++slot;
  return slot;
}

int32_t PackedPitch(uint32_t format, uint32_t width) {
  switch (format) {
    case kFormatDepth:
      return static_cast<int32_t>(width * 2);
    case kFormatColorBgra:
      return static_cast<int32_t>(width * 4);
    case kFormatColorRgb24:
      return static_cast<int32_t>(width * 3);
    case kFormatColorYuy2:
      return static_cast<int32_t>((width + 1) / 2 * 4);
    default:
      return 0;
  }
}

bool CanConvert(uint32_t own, uint32_t wanted) {
  return own != wanted && ConvertibleSlot(own) < kConvertibleCount &&
         ConvertibleSlot(wanted) < kConvertibleCount;
}

namespace {

// Into BGRA from any convertible format.
void ToBgra(uint32_t own, const uint8_t* from, int32_t fromPitch, uint8_t* to, int32_t toPitch,
            int width, int height) {
  if (own == kFormatColorYuy2) {
    libyuv::YUY2ToARGB(from, fromPitch, to, toPitch, width, height);
  } else if (own == kFormatColorRgb24) {
    libyuv::RAWToARGB(from, fromPitch, to, toPitch, width, height);
  } else {
    libyuv::ARGBCopy(from, fromPitch, to, toPitch, width, height);
  }
}

// From BGRA into any convertible format.
void FromBgra(const uint8_t* from, int32_t fromPitch, uint32_t wanted, uint8_t* to, int32_t toPitch,
              int width, int height) {
  if (wanted == kFormatColorYuy2) {
    libyuv::ARGBToYUY2(from, fromPitch, to, toPitch, width, height);
  } else if (wanted == kFormatColorRgb24) {
    libyuv::ARGBToRAW(from, fromPitch, to, toPitch, width, height);
  } else {
    libyuv::ARGBCopy(from, fromPitch, to, toPitch, width, height);
  }
}

}  // namespace

void ConvertFrame(uint32_t own, const uint8_t* from, int32_t fromPitch, uint32_t wanted,
                  uint8_t* to, int32_t toPitch, uint32_t width, uint32_t height, uint8_t* scratch) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (wanted == kFormatColorBgra) {
    ToBgra(own, from, fromPitch, to, toPitch, w, h);
  } else if (own == kFormatColorBgra) {
    FromBgra(from, fromPitch, wanted, to, toPitch, w, h);
  } else {
    const int32_t scratchPitch = PackedPitch(kFormatColorBgra, width);
    ToBgra(own, from, fromPitch, scratch, scratchPitch, w, h);
    FromBgra(scratch, scratchPitch, wanted, to, toPitch, w, h);
  }
}

}  // namespace depthscope::kit
