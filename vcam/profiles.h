// The stream profiles vcam offers, in the order QueryProfile lists them.
#pragma once

#include <span>

#include "provider_kit/stream_profile.h"
#include "vcam/fault_schedule.h"

namespace depthscope::vcam {

// The frame rate of each is the kit's default; the device reports VCAM_FPS instead.
std::span<const kit::StreamProfile> ProfilesFor(StreamKind kind);

}  // namespace depthscope::vcam
