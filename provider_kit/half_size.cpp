#include "provider_kit/half_size.h"

#include "runtime/stream_calibration.h"

#include <cstring>

#include "imaging/half_sampling.h"
#include "provider_kit/frame_formats.h"

namespace depthscope::kit {

namespace {

// Bytes per pixel of the formats sampled a whole pixel at a time; 0 for the others.
uint32_t PixelBytesOfHalf(uint32_t format) {
  switch (format) {
    case kFormatIrGrey8:
      return 1;
    case kFormatDepth:
    case kFormatIrGrey16:
      return 2;
    case kFormatColorRgb24:
      return 3;
    case kFormatColorBgra:
      return 4;
    default:
      return 0;
  }
}

// Y0 U Y1 V: the two lumas of an output pair come from `step` pixels apart.
void SampleYuy2Row(const uint8_t* from, uint32_t width, uint32_t step, uint8_t* to) {
  for (uint32_t pair = 0; pair < width / 2; ++pair) {
    const uint8_t* in = from + static_cast<size_t>(pair) * 4 * step;
    uint8_t* out = to + static_cast<size_t>(pair) * 4;
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2 * step];
    out[3] = in[3];
  }
}

}  // namespace

bool HasHalf(const StreamProfile& full) {
  const uint32_t width = full.width / kHalfStep;
  if (width == 0 || full.height / kHalfStep == 0) return false;
  // 4:2:2 pairs need an even half width.
  return full.format != kFormatColorYuy2 || width % 2 == 0;
}

StreamProfile HalfOf(const StreamProfile& full) {
  StreamProfile half = full;
  half.width = full.width / kHalfStep;
  half.height = full.height / kHalfStep;
  half.pitch = PackedPitch(full.format, half.width);
  if (full.calibration)
    half.calibration = SubsampledCalibration(*full.calibration, half.width, half.height, kHalfStep);
  return half;
}

std::vector<StreamProfile> FullAndHalf(const StreamProfile& full) {
  if (!HasHalf(full)) return {full};
  return {full, HalfOf(full)};
}

void SampleRow(uint32_t format, const uint8_t* from, uint32_t width, uint32_t step, uint8_t* to) {
  SampleFrame(format, from, 0, width, 1, step, to, 0);
}

void SampleFrame(uint32_t format, const uint8_t* from, size_t fromPitch, uint32_t width,
                 uint32_t height, uint32_t step, uint8_t* to, size_t toPitch) {
  const size_t rowBytes = static_cast<size_t>(PackedPitch(format, width));
  if (step == 1) {
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(to + static_cast<size_t>(y) * toPitch, from + static_cast<size_t>(y) * fromPitch,
                  rowBytes);
    }
    return;
  }
  if (format == kFormatColorYuy2) {
    for (uint32_t y = 0; y < height; ++y) {
      SampleYuy2Row(from + static_cast<size_t>(y) * step * fromPitch, width, step,
                    to + static_cast<size_t>(y) * toPitch);
    }
    return;
  }
  const uint32_t pixelBytes = PixelBytesOfHalf(format);
  // imaging's half has no one-byte kernel; 8-bit grey takes the loop below.
  if (step == kHalfStep && pixelBytes > 1) {
    imaging::SampleHalf(from, fromPitch, to, toPitch, width, height, pixelBytes);
    return;
  }
  // Any other step, a pixel at a time.
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      std::memcpy(to + static_cast<size_t>(y) * toPitch + static_cast<size_t>(x) * pixelBytes,
                  from + static_cast<size_t>(y) * step * fromPitch +
                      static_cast<size_t>(x) * step * pixelBytes,
                  pixelBytes);
    }
  }
}

}  // namespace depthscope::kit
