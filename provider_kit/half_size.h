// Half-size profiles: a stream's profile at half width and height, whose sample (x, y) is the
// full profile's sample (2x, 2y), unfiltered, as the viewer asks for 320x240 of a 640x480
// camera. Derived and sampled here once for every back end.
//
// Pure: every function runs on the caller's thread and keeps no state; none allocates but
// FullAndHalf, called when a device is made, never per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "provider_kit/stream_profile.h"

namespace depthscope::kit {

// Samples and rows a half-size frame steps over in its full-size source.
inline constexpr uint32_t kHalfStep = 2;

// True when `full` has a half: neither side is one sample, and for YUY2 the half is of whole
// 4:2:2 pairs. An odd side halves downwards (sample (x, y) is still the full one's (2x, 2y)).
bool HasHalf(const StreamProfile& full);

// `full` at half size: the same format and frame rate, packed rows, its calibration (if any)
// subsampled to match.
StreamProfile HalfOf(const StreamProfile& full);

// `full` followed by its half when it has one: a stream's profiles 0 and 1.
std::vector<StreamProfile> FullAndHalf(const StreamProfile& full);

// The step a frame of `profile` takes through a source frame of `full`: 1 for the full
// profile itself, kHalfStep for its half.
inline uint32_t StepFrom(const StreamProfile& full, const StreamProfile& profile) {
  return profile.width == full.width ? 1 : kHalfStep;
}

// One row of `width` pixels of `format` (kFormatDepth, kFormatColorYuy2, kFormatColorBgra,
// kFormatColorRgb24, kFormatIrGrey8 or kFormatIrGrey16), taking every `step`-th pixel of `from`.
// 4:2:2 at step 2: an output pair is the first pixels of two source pairs, with the first pair's
// chroma. The half of depth and of 24- and 32-bit colour is imaging's vector kernel
// (imaging/half_sampling.h).
void SampleRow(uint32_t format, const uint8_t* from, uint32_t width, uint32_t step, uint8_t* to);

// `width` x `height` pixels of `format` taken every `step` pixels and rows of `from` (rows
// `fromPitch` bytes apart) into `to` (rows `toPitch` bytes apart): step 1 copies the frame as
// it is, kHalfStep gives its half.
void SampleFrame(uint32_t format, const uint8_t* from, size_t fromPitch, uint32_t width,
                 uint32_t height, uint32_t step, uint8_t* to, size_t toPitch);

}  // namespace depthscope::kit
