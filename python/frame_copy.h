// The one copy a frame gets: from the locked image into the buffers the frame owns.
#pragma once

#include <cstdint>

namespace depthscope::python {

// BGRA pixels, `sourcePitch` bytes a row, to packed RGB (3 bytes a pixel, rows packed).
void BgraToRgb(const uint8_t* source, int32_t sourcePitch, uint8_t* destination, int32_t width,
               int32_t height);

// Packed RGB to BGRA with opaque alpha, rows packed: what the recorder takes for colour.
void RgbToBgra(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height);

}  // namespace depthscope::python
