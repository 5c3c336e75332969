// The image formats a back end may deliver, and the conversions an image's lock makes
// between them.
//
// Depth (0x20000) is given only as it is. Colour delivered as YUY2, RGB24 or BGRA is given in
// its own format and converted, at the first lock that asks, to any other of the three.
// Infrared (grey 8- or 16-bit) is given as it is, or as BGRA grey (B = G = R, the upper byte
// of a 16-bit sample) for a reader that draws it as it draws colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "runtime/cam_labels.h"

namespace depthscope::kit {

// The colour formats a lock can convert to, each with a place in an image's conversion cache.
inline constexpr uint32_t kConvertibleFormats[] = {kFormatColorBgra, kFormatColorYuy2,
                                                   kFormatColorRgb24};
inline constexpr size_t kConvertibleCount = std::size(kConvertibleFormats);

// True for the infrared formats a lock can turn into BGRA.
bool IsGreyFormat(uint32_t format);

// Position of `format` in kConvertibleFormats, or kConvertibleCount.
size_t ConvertibleSlot(uint32_t format);

// Bytes per row of a packed `width`-pixel row of `format`; 0 for a format the kit cannot hold.
int32_t PackedPitch(uint32_t format, uint32_t width);

// True when a lock of an image in `own` format can give `wanted` (neither is 0).
bool CanConvert(uint32_t own, uint32_t wanted);

// Bytes of scratch memory ConvertFrame needs for this conversion; 0 when it needs none.
size_t ConversionScratchBytes(uint32_t own, uint32_t wanted, uint32_t width, uint32_t height);

// Converts `width` x `height` pixels from `from` (format `own`, `fromPitch` bytes per row) into
// `to` (format `wanted`, `toPitch`), allocating nothing. `scratch` holds
// ConversionScratchBytes(own, wanted, width, height) bytes (null when that is 0).
void ConvertFrame(uint32_t own, const uint8_t* from, int32_t fromPitch, uint32_t wanted,
                  uint8_t* to, int32_t toPitch, uint32_t width, uint32_t height, uint8_t* scratch);

}  // namespace depthscope::kit
