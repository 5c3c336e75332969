#include "provider_kit/frame_formats.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>
#include <libyuv/planar_functions.h>

namespace depthscope::kit {

size_t ConvertibleSlot(uint32_t format) {
  size_t slot = 0;
  while (slot < kConvertibleCount && kConvertibleFormats[slot] != format) ++slot;
  return slot;
}

bool IsGreyFormat(uint32_t format) {
  return format == kFormatIrGrey8 || format == kFormatIrGrey16;
}

int32_t PackedPitch(uint32_t format, uint32_t width) {
  switch (format) {
    case kFormatIrGrey8:
      return static_cast<int32_t>(width);
    case kFormatDepth:
    case kFormatIrGrey16:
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
  if (IsGreyFormat(own)) return wanted == kFormatColorBgra;
  return own != wanted && ConvertibleSlot(own) < kConvertibleCount &&
         ConvertibleSlot(wanted) < kConvertibleCount;
}

namespace {

// Bytes of the 8-bit plane a 16-bit grey frame passes through on its way to BGRA.
size_t GreyPlaneBytes(uint32_t own, uint32_t width, uint32_t height) {
  return own == kFormatIrGrey16 ? size_t{width} * height : 0;
}

// Into BGRA from any convertible format; a 16-bit grey frame through the caller's `greyPlane`.
void ToBgra(uint32_t own, const uint8_t* from, int32_t fromPitch, uint8_t* to, int32_t toPitch,
            int width, int height, uint8_t* greyPlane) {
  if (own == kFormatIrGrey8) {
    libyuv::J400ToARGB(from, fromPitch, to, toPitch, width, height);
  } else if (own == kFormatIrGrey16) {
    // Scale 256 keeps each sample's upper byte; libyuv counts 16-bit strides in samples.
    constexpr int kUpperByte = 256;
    libyuv::Convert16To8Plane(reinterpret_cast<const uint16_t*>(from), fromPitch / 2, greyPlane,
                              width, kUpperByte, width, height);
    libyuv::J400ToARGB(greyPlane, width, to, toPitch, width, height);
  } else if (own == kFormatColorYuy2) {
    libyuv::YUY2ToARGB(from, fromPitch, to, toPitch, width, height);
  } else if (own == kFormatColorRgb24) {
    libyuv::RAWToARGB(from, fromPitch, to, toPitch, width, height);
  } else {
    libyuv::ARGBCopy(from, fromPitch, to, toPitch, width, height);
  }
}

// Bytes of the 4:2:2 planes a BGRA frame passes through on its way to YUY2.
size_t PlaneBytes(uint32_t width, uint32_t height) {
  return (size_t{width} + 2 * ((size_t{width} + 1) / 2)) * height;
}

// From BGRA into any convertible format. YUY2 goes through 4:2:2 `planes` of the caller's
// rather than libyuv's ARGBToYUY2, which allocates a whole frame's row buffer on every call
// once it folds contiguous rows into one; the bytes are the same.
void FromBgra(const uint8_t* from, int32_t fromPitch, uint32_t wanted, uint8_t* to, int32_t toPitch,
              int width, int height, uint8_t* planes) {
  if (wanted == kFormatColorYuy2) {
    const int chromaPitch = (width + 1) / 2;
    uint8_t* const luma = planes;
    uint8_t* const u = luma + static_cast<size_t>(width) * height;
    uint8_t* const v = u + static_cast<size_t>(chromaPitch) * height;
    libyuv::ARGBToI422(from, fromPitch, luma, width, u, chromaPitch, v, chromaPitch, width, height);
    libyuv::I422ToYUY2(luma, width, u, chromaPitch, v, chromaPitch, to, toPitch, width, height);
  } else if (wanted == kFormatColorRgb24) {
    libyuv::ARGBToRAW(from, fromPitch, to, toPitch, width, height);
  } else {
    libyuv::ARGBCopy(from, fromPitch, to, toPitch, width, height);
  }
}

// The BGRA frame a conversion between two other formats passes through.
size_t BgraBytes(uint32_t own, uint32_t wanted, uint32_t width, uint32_t height) {
  if (own == kFormatColorBgra || wanted == kFormatColorBgra) return 0;
  return static_cast<size_t>(PackedPitch(kFormatColorBgra, width)) * height;
}

}  // namespace

size_t ConversionScratchBytes(uint32_t own, uint32_t wanted, uint32_t width, uint32_t height) {
  if (IsGreyFormat(own)) return GreyPlaneBytes(own, width, height);
  return BgraBytes(own, wanted, width, height) +
         (wanted == kFormatColorYuy2 ? PlaneBytes(width, height) : 0);
}

void ConvertFrame(uint32_t own, const uint8_t* from, int32_t fromPitch, uint32_t wanted,
                  uint8_t* to, int32_t toPitch, uint32_t width, uint32_t height, uint8_t* scratch) {
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  if (wanted == kFormatColorBgra) {
    ToBgra(own, from, fromPitch, to, toPitch, w, h, scratch);
  } else if (own == kFormatColorBgra) {
    FromBgra(from, fromPitch, wanted, to, toPitch, w, h, scratch);
  } else {
    const int32_t bgraPitch = PackedPitch(kFormatColorBgra, width);
    ToBgra(own, from, fromPitch, scratch, bgraPitch, w, h, nullptr);
    FromBgra(scratch, bgraPitch, wanted, to, toPitch, w, h,
             scratch + BgraBytes(own, wanted, width, height));
  }
}

}  // namespace depthscope::kit
