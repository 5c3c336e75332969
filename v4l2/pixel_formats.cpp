#include "v4l2/pixel_formats.h"

#include <libyuv/convert_argb.h>

#include <algorithm>

#include "provider_kit/frame_formats.h"
#include "provider_kit/half_size.h"

#if DEPTHSCOPE_V4L2_WITH_TURBOJPEG
#include <turbojpeg.h>
#endif

namespace depthscope::v4l2 {

namespace {

// Formats copied straight from the node's buffer, rows bytesperline apart.
bool IsRaw(uint32_t fourcc) {
  return fourcc == V4L2_PIX_FMT_Z16 || fourcc == V4L2_PIX_FMT_YUYV ||
         fourcc == V4L2_PIX_FMT_RGB24 || fourcc == V4L2_PIX_FMT_GREY || fourcc == V4L2_PIX_FMT_Y16;
}

// The left image of a Y8I frame (byte 0 of each L R pair), taking every `step`-th pixel of
// every `step`-th row.
void SampleLeftImage(const uint8_t* data, size_t bytesPerLine, const kit::StreamProfile& profile,
                     uint32_t step, uint8_t* out) {
  for (uint32_t y = 0; y < profile.height; ++y) {
    const uint8_t* in = data + static_cast<size_t>(y) * step * bytesPerLine;
    uint8_t* to = out + static_cast<size_t>(y) * profile.pitch;
    for (uint32_t x = 0; x < profile.width; ++x) to[x] = in[static_cast<size_t>(x) * step * 2];
  }
}

// Bytes a raw or planar frame of `mode` occupies with rows `bytesPerLine` apart.
size_t NeededBytes(const NodeMode& mode, uint32_t bytesPerLine, size_t rowBytes) {
  const size_t rows = static_cast<size_t>(bytesPerLine) * (mode.height - 1) + rowBytes;
  if (mode.fourcc != V4L2_PIX_FMT_NV12) return rows;
  // NV12: the chroma plane of interleaved U V rows follows the luma plane.
  return static_cast<size_t>(bytesPerLine) * mode.height +
         static_cast<size_t>(bytesPerLine) * ((mode.height + 1) / 2 - 1) + rowBytes;
}

size_t PackedRowBytes(const NodeMode& mode) {
  switch (mode.fourcc) {
    case V4L2_PIX_FMT_Z16:
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_Y16:
    case V4L2_PIX_FMT_Y8I:
      return static_cast<size_t>(mode.width) * 2;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
      return static_cast<size_t>(mode.width) * 3;
    default:  // GREY's row, NV12's luma row
      return mode.width;
  }
}

}  // namespace

uint32_t RuntimeFormatOf(uint32_t fourcc) {
  switch (fourcc) {
    case V4L2_PIX_FMT_Z16:
      return kFormatDepth;
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
      return kFormatColorYuy2;
    case V4L2_PIX_FMT_RGB24:
      return kFormatColorRgb24;
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_NV12:
      return kFormatColorBgra;
    case V4L2_PIX_FMT_MJPEG:
      return DEPTHSCOPE_V4L2_WITH_TURBOJPEG ? kFormatColorBgra : 0;
    case V4L2_PIX_FMT_GREY:
    case V4L2_PIX_FMT_Y8I:
      return kFormatIrGrey8;
    case V4L2_PIX_FMT_Y16:
      return kFormatIrGrey16;
    default:
      return 0;
  }
}

void AddMode(StreamModes& out, const NodeMode& mode) {
  kit::StreamProfile full;
  full.width = mode.width;
  full.height = mode.height;
  full.format = RuntimeFormatOf(mode.fourcc);
  full.pitch = kit::PackedPitch(full.format, full.width);
  full.frameRate = static_cast<float>(mode.intervalDenominator) /
                   static_cast<float>(std::max<uint32_t>(mode.intervalNumerator, 1));
  if (full.format == 0 || full.pitch <= 0) return;
  const std::vector<kit::StreamProfile> both = kit::FullAndHalf(full);
  for (size_t i = 0; i < both.size(); ++i) {
    const kit::StreamProfile& p = both[i];
    const bool known = std::any_of(out.profiles.begin(), out.profiles.end(), [&](const auto& q) {
      return q.width == p.width && q.height == p.height && q.format == p.format &&
             q.frameRate == p.frameRate;
    });
    if (known) continue;
    NodeMode m = mode;
    m.halved = i == 1;
    out.profiles.push_back(p);
    out.modes.push_back(m);
  }
}

bool SameNodeMode(const NodeMode& a, const NodeMode& b) {
  return a.fourcc == b.fourcc && a.width == b.width && a.height == b.height &&
         a.intervalNumerator == b.intervalNumerator &&
         a.intervalDenominator == b.intervalDenominator;
}

FrameCopier::FrameCopier() {
#if DEPTHSCOPE_V4L2_WITH_TURBOJPEG
  jpeg_ = tjInitDecompress();
#endif
}

FrameCopier::~FrameCopier() {
#if DEPTHSCOPE_V4L2_WITH_TURBOJPEG
  if (jpeg_ != nullptr) tjDestroy(jpeg_);
#endif
}

void FrameCopier::Prepare(const NodeMode& mode) {
  if (IsRaw(mode.fourcc) || mode.fourcc == V4L2_PIX_FMT_Y8I) return;
  const uint32_t format = RuntimeFormatOf(mode.fourcc);
  staging_.resize(static_cast<size_t>(kit::PackedPitch(format, mode.width)) * mode.height);
}

bool FrameCopier::Copy(const NodeMode& mode, const uint8_t* data, size_t bytesUsed,
                       uint32_t bytesPerLine, const kit::StreamProfile& profile, uint8_t* out) {
  const uint32_t step = mode.halved ? kit::kHalfStep : 1;
  const uint32_t format = profile.format;
  const size_t rowBytes = PackedRowBytes(mode);
  if (mode.fourcc != V4L2_PIX_FMT_MJPEG &&
      (bytesPerLine < rowBytes || bytesUsed < NeededBytes(mode, bytesPerLine, rowBytes))) {
    return false;
  }
  if (IsRaw(mode.fourcc)) {
    kit::SampleFrame(format, data, bytesPerLine, profile.width, profile.height, step, out,
                     static_cast<size_t>(profile.pitch));
    return true;
  }
  if (mode.fourcc == V4L2_PIX_FMT_Y8I) {
    SampleLeftImage(data, bytesPerLine, profile, step, out);
    return true;
  }
  const auto stagingPitch = static_cast<size_t>(kit::PackedPitch(format, mode.width));
  if (staging_.size() < stagingPitch * mode.height) return false;  // not prepared
  uint8_t* staging = staging_.data();
  const auto width = static_cast<int>(mode.width);
  const auto height = static_cast<int>(mode.height);
  switch (mode.fourcc) {
    case V4L2_PIX_FMT_UYVY:
      for (uint32_t y = 0; y < mode.height; ++y) {
        const uint8_t* in = data + static_cast<size_t>(y) * bytesPerLine;
        uint8_t* to = staging + y * stagingPitch;
        for (size_t i = 0; i + 1 < rowBytes; i += 2) {
          to[i] = in[i + 1];
          to[i + 1] = in[i];
        }
      }
      break;
    case V4L2_PIX_FMT_BGR24:
      libyuv::RGB24ToARGB(data, static_cast<int>(bytesPerLine), staging,
                          static_cast<int>(stagingPitch), width, height);
      break;
    case V4L2_PIX_FMT_NV12:
      libyuv::NV12ToARGB(data, static_cast<int>(bytesPerLine),
                         data + static_cast<size_t>(bytesPerLine) * mode.height,
                         static_cast<int>(bytesPerLine), staging, static_cast<int>(stagingPitch),
                         width, height);
      break;
    case V4L2_PIX_FMT_MJPEG: {
#if DEPTHSCOPE_V4L2_WITH_TURBOJPEG
      int w = 0, h = 0, subsampling = 0, colourspace = 0;
      auto* jpeg = const_cast<uint8_t*>(data);
      if (jpeg_ == nullptr ||
          tjDecompressHeader3(jpeg_, jpeg, static_cast<unsigned long>(bytesUsed), &w, &h,
                              &subsampling, &colourspace) != 0 ||
          w != width || h != height ||
          tjDecompress2(jpeg_, jpeg, static_cast<unsigned long>(bytesUsed), staging, width,
                        static_cast<int>(stagingPitch), height, TJPF_BGRA, 0) != 0) {
        return false;
      }
      break;
#else
      return false;
#endif
    }
    default:
      return false;
  }
  kit::SampleFrame(format, staging, stagingPitch, profile.width, profile.height, step, out,
                   static_cast<size_t>(profile.pitch));
  return true;
}

}  // namespace depthscope::v4l2
