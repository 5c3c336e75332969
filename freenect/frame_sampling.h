// Copying a Kinect frame into a read's frame at full size or half size: pixels taken every
// `step` pixels and rows (step 2: sample (x, y) is the full frame's (2x, 2y), unfiltered).
// Pure; runs on the caller's thread and allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>

namespace depthscope::kinect {

// `width` x `height` pixels of `bytes` each from packed rows of `fromWidth` pixels, into rows
// `pitch` bytes apart.
void CopySampled(const uint8_t* from, uint32_t fromWidth, uint32_t bytes, uint32_t width,
                 uint32_t height, uint32_t step, uint8_t* to, size_t pitch);

}  // namespace depthscope::kinect
