// Waiting for the completion of one or several reads.
#pragma once

#include <cstdint>

#include "runtime/cam_interfaces.h"

namespace depthscope::kit {

// Blocks the caller up to `timeout` ms (negative: no limit) for all (`index` null) or any
// (`index` set: its position is stored) of the non-null points of `list`. 0, or
// kStatusNotComplete at the timeout; kStatusNullArgument when `list` holds no point. Points of
// one session wait on its completion signal; a list that mixes sessions, or holds points of
// another runtime (asked through their own Wait), is polled every millisecond.
CamStatus WaitForPoints(int32_t count, CamScheduler::SyncPoint* const* list, int32_t* index,
                        int32_t timeout);

}  // namespace depthscope::kit
