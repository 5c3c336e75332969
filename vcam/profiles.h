// The stream profiles vcam offers, in the order QueryProfile lists them.
#pragma once

#include <cstdint>
#include <span>

#include "vcam/fault_schedule.h"

namespace depthscope::vcam {

struct ProfileEntry {
  uint32_t width;
  uint32_t height;
  uint32_t format;
  int32_t pitch;  // bytes per row of the image's own data; may exceed the packed row

  uint32_t BytesPerPixel() const;
};

std::span<const ProfileEntry> ProfilesFor(StreamKind kind);

}  // namespace depthscope::vcam
