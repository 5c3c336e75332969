// Pixel operations of the viewer: 16-bit plane copy, channel reorder of four-channel 8-bit
// pixels, and the depth-to-grey mapping.
//
// The functions in depthscope::imaging are the fast ones the viewer calls: vectorised, with the
// instruction set chosen at run time. The functions in depthscope::imaging::reference do the
// same thing one sample at a time in the plainest form; the tests hold the fast ones to them
// byte for byte and the benchmarks measure against them.
//
// All operations are synchronous, run on the calling thread, allocate nothing and keep no state.
// Pointers are borrowed for the call. Rows are addressed as base + row * pitch (pitch in bytes,
// may be negative for bottom-up images). Source and destination regions must not overlap.
#pragma once

#include <array>
#include <cstdint>

namespace depthscope::imaging {

enum class ImageStatus : int32_t {
  kOk = 0,               // the region was processed (an empty region writes nothing)
  kNullPointer = -1,     // source or destination is null; nothing was written
  kInvalidArgument = -2  // negative width or height, or a channel index outside 0..3
};

// Which source byte (0..3) lands in destination bytes 0, 1 and 2 of each pixel.
using ChannelOrder = std::array<int32_t, 3>;

// Copies `width` samples of each of `height` rows from source to destination.
ImageStatus CopyPlane16(const uint16_t* source, int32_t sourcePitch, uint16_t* destination,
                        int32_t destinationPitch, int32_t width, int32_t height);

// For every pixel: destination byte k := source byte order[k] for k = 0, 1, 2. The fourth
// destination byte keeps its value.
ImageStatus ReorderChannels(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                            int32_t destinationPitch, int32_t width, int32_t height,
                            const ChannelOrder& order);

// Maps width * height packed depth samples to packed grey bytes: each sample's position between
// the frame's smallest and largest sample goes through a square root, is scaled to 0..1000 and
// keeps its low 8 bits (so the ramp wraps about four times); `invert` gives 255 minus that.
// A frame whose samples are all equal maps to 255 (inverted) or 0. Writes nothing when a pointer
// is null or width * height is 0 (or either is negative). Uses 64 KiB of stack for a table of
// the frame's sample values.
void depthToGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                 bool invert);

namespace reference {

ImageStatus CopyPlane16(const uint16_t* source, int32_t sourcePitch, uint16_t* destination,
                        int32_t destinationPitch, int32_t width, int32_t height);

ImageStatus ReorderChannels(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                            int32_t destinationPitch, int32_t width, int32_t height,
                            const ChannelOrder& order);

void depthToGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                 bool invert);

// Step 1 of the mapping: sample / 65535 in double precision, rounded to single precision.
float NormaliseSample(uint16_t sample);

}  // namespace reference

}  // namespace depthscope::imaging
