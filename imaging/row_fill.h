// Runs of one value written into a row: what a renderer does for every flat span of a picture
// (vcam's walls, floor and boxes), and the replacement of one sample value by another.
//
// As in image_ops.h: the functions in depthscope::imaging are vectorised with the instruction
// set chosen at run time, those in depthscope::imaging::reference the plainest form, and the
// tests hold one to the other. Synchronous, allocate nothing, keep no state; rows at any
// alignment. Nothing outside the `count` elements from `row` is read or written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace depthscope::imaging {

// count 16-bit samples := value.
void FillSamples16(uint16_t* row, size_t count, uint16_t value);

// count 4-byte pixels from `row` := pixel, its bytes in host order (for BGRA bytes on a
// little-endian host, blue in the low byte).
void FillPixels32(uint8_t* row, size_t count, uint32_t pixel);

// Each of count 16-bit samples equal to `from` := `to`; the others keep their value.
void ReplaceSamples16(uint16_t* row, size_t count, uint16_t from, uint16_t to);

namespace reference {

void FillSamples16(uint16_t* row, size_t count, uint16_t value);
void FillPixels32(uint8_t* row, size_t count, uint32_t pixel);
void ReplaceSamples16(uint16_t* row, size_t count, uint16_t from, uint16_t to);

}  // namespace reference

}  // namespace depthscope::imaging
