#include "openni2/video_modes.h"

#include <algorithm>
#include <cstring>

#include "provider_kit/frame_formats.h"

namespace depthscope::openni2 {

uint32_t RuntimeFormatOf(OniPixelFormat format) {
  switch (format) {
    case ONI_PIXEL_FORMAT_DEPTH_1_MM:
    case ONI_PIXEL_FORMAT_DEPTH_100_UM:
      return kFormatDepth;
    case ONI_PIXEL_FORMAT_RGB888:
      return kit::kFormatColorRgb24;
    case ONI_PIXEL_FORMAT_YUV422:
    case ONI_PIXEL_FORMAT_YUYV:
      return kit::kFormatColorYuy2;
    default:
      return 0;
  }
}

StreamModes ModesOf(OniSensorType sensor, const OniVideoMode* modes, int count) {
  StreamModes out;
  out.sensor = sensor;
  for (int i = 0; i < count; ++i) {
    const OniVideoMode& mode = modes[i];
    const uint32_t format = RuntimeFormatOf(mode.pixelFormat);
    if (format == 0 || mode.resolutionX <= 0 || mode.resolutionY <= 0 || mode.fps <= 0) continue;
    kit::StreamProfile profile;
    profile.width = static_cast<uint32_t>(mode.resolutionX);
    profile.height = static_cast<uint32_t>(mode.resolutionY);
    profile.format = format;
    profile.pitch = kit::PackedPitch(format, profile.width);
    profile.frameRate = static_cast<float>(mode.fps);
    const bool known = std::any_of(out.profiles.begin(), out.profiles.end(), [&](const auto& p) {
      return p.width == profile.width && p.height == profile.height && p.format == format &&
             p.frameRate == profile.frameRate;
    });
    if (known) continue;
    out.profiles.push_back(profile);
    out.modes.push_back(mode);
  }
  return out;
}

bool CopyFrame(const OniFrame& frame, const OniVideoMode& mode, const kit::StreamProfile& profile,
               uint8_t* out) {
  const size_t rowBytes = static_cast<size_t>(kit::PackedPitch(profile.format, profile.width));
  if (frame.width != static_cast<int>(profile.width) ||
      frame.height != static_cast<int>(profile.height) || frame.data == nullptr ||
      frame.stride < static_cast<int>(rowBytes) ||
      static_cast<size_t>(frame.dataSize) <
          static_cast<size_t>(frame.stride) * (profile.height - 1) + rowBytes) {
    return false;
  }
  const auto* from = static_cast<const uint8_t*>(frame.data);
  for (uint32_t y = 0; y < profile.height; ++y) {
    const uint8_t* src = from + static_cast<size_t>(y) * frame.stride;
    uint8_t* dst = out + static_cast<size_t>(y) * profile.pitch;
    switch (mode.pixelFormat) {
      case ONI_PIXEL_FORMAT_DEPTH_100_UM: {
        for (uint32_t x = 0; x < profile.width; ++x) {
          uint16_t v;
          std::memcpy(&v, src + 2 * x, 2);
          const uint16_t mm = v == 0 ? 0 : static_cast<uint16_t>(std::max(1, (v + 5) / 10));
          std::memcpy(dst + 2 * x, &mm, 2);
        }
        break;
      }
      case ONI_PIXEL_FORMAT_YUV422:
        for (size_t i = 0; i + 3 < rowBytes; i += 4) {
          dst[i] = src[i + 1];
          dst[i + 1] = src[i];
          dst[i + 2] = src[i + 3];
          dst[i + 3] = src[i + 2];
        }
        break;
      default:
        std::memcpy(dst, src, rowBytes);
    }
  }
  return true;
}

}  // namespace depthscope::openni2
