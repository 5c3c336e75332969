#include "openni2/video_modes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "imaging/depth_units.h"
#include "provider_kit/frame_formats.h"
#include "provider_kit/half_size.h"

namespace depthscope::openni2 {

namespace {

// The mode's profile, or its half (none when the mode has no half).
void AddProfile(StreamModes& out, const ModeChoice& choice, uint32_t format) {
  kit::StreamProfile profile;
  profile.width = static_cast<uint32_t>(choice.mode.resolutionX);
  profile.height = static_cast<uint32_t>(choice.mode.resolutionY);
  profile.format = format;
  profile.pitch = kit::PackedPitch(format, profile.width);
  profile.frameRate = static_cast<float>(choice.mode.fps);
  if (choice.halved) {
    if (!kit::HasHalf(profile)) return;
    profile = kit::HalfOf(profile);
  }
  const bool known = std::any_of(out.profiles.begin(), out.profiles.end(), [&](const auto& p) {
    return p.width == profile.width && p.height == profile.height && p.format == format &&
           p.frameRate == profile.frameRate;
  });
  if (known) return;
  out.profiles.push_back(profile);
  out.modes.push_back(choice);
}

// One row of `width` output pixels from `src`, taking every `step`-th input pixel (the kit's
// sampling); YUV422 is converted a block at a time, through a buffer the compiler vectorises
// over. 100 um depth is converted a frame at a time (CopyFrame).
void CopyRow(OniPixelFormat format, const uint8_t* src, uint8_t* dst, uint32_t width, uint32_t step,
             uint32_t greyShift) {
  switch (format) {
    case ONI_PIXEL_FORMAT_GRAY8:
      kit::SampleRow(kFormatIrGrey8, src, width, step, dst);
      return;
    case ONI_PIXEL_FORMAT_GRAY16: {
      kit::SampleRow(kFormatIrGrey16, src, width, step, dst);
      if (greyShift == 0) return;
      auto* samples = reinterpret_cast<uint16_t*>(dst);
      for (uint32_t x = 0; x < width; ++x)
        samples[x] = static_cast<uint16_t>(samples[x] << greyShift);
      return;
    }
    case ONI_PIXEL_FORMAT_DEPTH_1_MM:
      kit::SampleRow(kFormatDepth, src, width, step, dst);
      return;
    case ONI_PIXEL_FORMAT_RGB888:
      kit::SampleRow(kFormatColorRgb24, src, width, step, dst);
      return;
    case ONI_PIXEL_FORMAT_YUYV:
      kit::SampleRow(kFormatColorYuy2, src, width, step, dst);
      return;
    default: {
      // YUV422 is U Y0 V Y1: reordered to YUY2's Y0 U Y1 V, then sampled as YUY2.
      constexpr uint32_t kBlockPairs = 64;
      uint8_t block[kBlockPairs * 4];
      const uint32_t pairs = width / 2;
      for (uint32_t p0 = 0; p0 < pairs; p0 += kBlockPairs / step) {
        const uint32_t n = std::min(kBlockPairs / step, pairs - p0);
        const uint8_t* in = src + static_cast<size_t>(p0) * 4 * step;
        for (uint32_t i = 0; i < n * step; ++i) {
          block[4 * i] = in[4 * i + 1];
          block[4 * i + 1] = in[4 * i];
          block[4 * i + 2] = in[4 * i + 3];
          block[4 * i + 3] = in[4 * i + 2];
        }
        kit::SampleRow(kFormatColorYuy2, block, 2 * n, step, dst + static_cast<size_t>(p0) * 4);
      }
    }
  }
}

}  // namespace

uint32_t RuntimeFormatOf(OniPixelFormat format) {
  switch (format) {
    case ONI_PIXEL_FORMAT_DEPTH_1_MM:
    case ONI_PIXEL_FORMAT_DEPTH_100_UM:
      return kFormatDepth;
    case ONI_PIXEL_FORMAT_RGB888:
      return kFormatColorRgb24;
    case ONI_PIXEL_FORMAT_YUV422:
    case ONI_PIXEL_FORMAT_YUYV:
      return kFormatColorYuy2;
    case ONI_PIXEL_FORMAT_GRAY8:
      return kFormatIrGrey8;
    case ONI_PIXEL_FORMAT_GRAY16:
      return kFormatIrGrey16;
    default:
      return 0;
  }
}

uint32_t GreyShiftFor(int maxValue) {
  if (maxValue <= 0 || maxValue >= 65535) return 0;
  return 16 - static_cast<uint32_t>(std::bit_width(static_cast<unsigned>(maxValue)));
}

StreamModes ModesOf(OniSensorType sensor, const OniVideoMode* modes, int count, bool halves) {
  StreamModes out;
  out.sensor = sensor;
  for (int i = 0; i < count; ++i) {
    const OniVideoMode& mode = modes[i];
    const uint32_t format = RuntimeFormatOf(mode.pixelFormat);
    if (format == 0 || mode.resolutionX <= 0 || mode.resolutionY <= 0 || mode.fps <= 0) continue;
    AddProfile(out, {mode, false}, format);
    if (halves) AddProfile(out, {mode, true}, format);
  }
  return out;
}

bool CopyFrame(const OniFrame& frame, const ModeChoice& choice, const kit::StreamProfile& profile,
               uint8_t* out, uint32_t greyShift) {
  const uint32_t step = choice.halved ? kit::kHalfStep : 1;
  const auto width = static_cast<uint32_t>(choice.mode.resolutionX);
  const auto height = static_cast<uint32_t>(choice.mode.resolutionY);
  const size_t rowBytes = static_cast<size_t>(kit::PackedPitch(profile.format, width));
  if (frame.width != static_cast<int>(width) || frame.height != static_cast<int>(height) ||
      frame.data == nullptr || frame.stride < static_cast<int>(rowBytes) ||
      static_cast<size_t>(frame.dataSize) <
          static_cast<size_t>(frame.stride) * (height - 1) + rowBytes) {
    return false;
  }
  const auto* from = static_cast<const uint8_t*>(frame.data);
  if (choice.mode.pixelFormat == ONI_PIXEL_FORMAT_DEPTH_100_UM) {
    imaging::TenthMillimetresToMillimetres(from, static_cast<size_t>(frame.stride), out,
                                           static_cast<size_t>(profile.pitch), profile.width,
                                           profile.height, step);
    return true;
  }
  for (uint32_t y = 0; y < profile.height; ++y) {
    CopyRow(choice.mode.pixelFormat, from + static_cast<size_t>(y) * step * frame.stride,
            out + static_cast<size_t>(y) * profile.pitch, profile.width, step, greyShift);
  }
  return true;
}

}  // namespace depthscope::openni2
