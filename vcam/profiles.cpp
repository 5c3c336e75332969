#include "vcam/profiles.h"

#include "runtime/cam_labels.h"

namespace depthscope::vcam {
namespace {

// The first 640x480 colour profile is YUV, as cameras deliver it: a request for any colour
// format at that size lands there, and the BGRA view comes from the lock-time conversion.
constexpr kit::StreamProfile kColourProfiles[] = {
    {640, 480, kFormatColorYuy2, 640 * 2},   {640, 480, kFormatColorBgra, 640 * 4},
    {1280, 720, kFormatColorYuy2, 1280 * 2}, {1280, 720, kFormatColorBgra, 1280 * 4},
    {320, 240, kFormatColorYuy2, 320 * 2},   {320, 240, kFormatColorBgra, 320 * 4},
};

// 320x240 depth rows are padded to 704 bytes, so that callers who ignore the pitch are caught.
constexpr kit::StreamProfile kDepthProfiles[] = {
    {320, 240, kFormatDepth, 704},
    {640, 480, kFormatDepth, 640 * 2},
};

// Infrared: 8 bits first, as sensors deliver it; the 16-bit profile is the 8-bit grey times 257.
constexpr kit::StreamProfile kIrProfiles[] = {
    {640, 480, kFormatIrGrey8, 640},
    {640, 480, kFormatIrGrey16, 640 * 2},
    {320, 240, kFormatIrGrey8, 320},
};

}  // namespace

std::span<const kit::StreamProfile> ProfilesFor(StreamKind kind) {
  if (kind == StreamKind::kDepth) return kDepthProfiles;
  if (kind == StreamKind::kIr) return kIrProfiles;
  return kColourProfiles;
}

}  // namespace depthscope::vcam
