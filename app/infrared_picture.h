// Infrared locked as it is (grey 8- or 16-bit) into the picture the viewer draws in the colour
// picture's place, keeping the values for a reader of them (the panel's readout and colourings).
// The picture is what the kit's BGRA grey gives (B = G = R: an 8-bit value, or the upper byte of
// a 16-bit one), so that it looks the same either way.
//
// Pure: the caller's thread; writes only into the buffers given.
#pragma once

#include <cstdint>

namespace depthscope {

// `width` x `height` samples of `format` (kFormatIrGrey8 or kFormatIrGrey16) from `pixels`
// (`pitch` bytes a row) into `values` (packed, 8-bit values widened) and `rgba` (packed R, G,
// B, A; A is left as it is). The bits a value has (8 or 16); 0 for another format, nothing
// written.
int InfraredIntoPicture(uint32_t format, const uint8_t* pixels, int32_t pitch, int32_t width,
                        int32_t height, uint16_t* values, uint8_t* rgba);

}  // namespace depthscope
