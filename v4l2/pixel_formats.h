// V4L2 pixel formats as the kit's stream profiles, and a node's frames copied into the kit's
// frames: the device-specific mapping, tested without a device.
//
//   V4L2      delivered as          how
//   Z16       depth (0x20000)       as it is: 16-bit samples, 1 mm each (UVC depth cameras)
//   YUYV      YUY2 (0x10001)        as it is
//   UYVY      YUY2                  bytes of each pair reordered (U Y0 V Y1 -> Y0 U Y1 V)
//   RGB3      RGB24 (0x10003)       as it is
//   BGR3      BGRA (0x10002)        libyuv RGB24ToARGB (libyuv names B, G, R in memory RGB24)
//   NV12      BGRA                  libyuv NV12ToARGB (BT.601, limited range)
//   MJPG      BGRA                  TurboJPEG, straight to BGRA (JFIF: full-range BT.601)
//   GREY      infrared grey 8       as it is
//   Y16       infrared grey 16      as it is (the kernel's Y16 uses all 16 bits)
//   Y8I       infrared grey 8       the left image: byte 0 of each pixel's L R pair
// Y16 is taken as infrared even on a node without colour: the kernel defines it as grey
// brightness, and depth would be a guess at units nothing states.
#pragma once

#include <linux/videodev2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "provider_kit/stream_profile.h"

namespace depthscope::v4l2 {

// The runtime format a V4L2 pixel format is delivered in; 0 for one we do not deliver (and
// for MJPG when the build has no TurboJPEG).
uint32_t RuntimeFormatOf(uint32_t fourcc);

// How a profile is read: the node's format, size and frame interval, and whether the profile
// is that mode at half size (sample (x, y) is the mode's sample (2x, 2y), unfiltered).
struct NodeMode {
  uint32_t fourcc = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t intervalNumerator = 1;  // seconds per frame, as VIDIOC_S_PARM takes it
  uint32_t intervalDenominator = 30;
  bool halved = false;
};

// One stream's profiles and, at the same index, how each is read.
struct StreamModes {
  std::vector<kit::StreamProfile> profiles;
  std::vector<NodeMode> modes;
};

// Adds `mode` (halved false) and its half, each unless an equal profile is there already (the
// first of two formats giving the same profile wins, in the order the node lists them).
void AddMode(StreamModes& out, const NodeMode& mode);

// The two modes read the same node format: a profile and its half share a running stream.
bool SameNodeMode(const NodeMode& a, const NodeMode& b);

// Turns one stream's frames into the kit's. Owns what decoding needs, made once per stream:
// copying allocates nothing per frame.
class FrameCopier {
 public:
  FrameCopier();
  ~FrameCopier();
  FrameCopier(const FrameCopier&) = delete;
  FrameCopier& operator=(const FrameCopier&) = delete;

  // Sizes the staging frame for `mode` (the node format's converted full frame); called when
  // the node starts streaming in it, never per frame.
  void Prepare(const NodeMode& mode);
  // Copies the node's frame `data` (`bytesUsed` bytes, rows `bytesPerLine` apart for the raw
  // formats) of `mode` into `out`, a frame of `profile`. False when the frame is short or
  // cannot be decoded: the caller drops it.
  bool Copy(const NodeMode& mode, const uint8_t* data, size_t bytesUsed, uint32_t bytesPerLine,
            const kit::StreamProfile& profile, uint8_t* out);

 private:
  std::vector<uint8_t> staging_;  // the full frame in the delivered format, packed
  // The TurboJPEG decompressor; unused in a build without TurboJPEG.
  [[maybe_unused]] void* jpeg_ = nullptr;
};

}  // namespace depthscope::v4l2
