// libdepthscope_freenect.so's exported entry points: the only symbols the library exports.
#pragma once

#include <cstdint>

#include "runtime/cam_interfaces.h"

extern "C" {
// A new session over the Kinects libfreenect finds (none when libfreenect cannot start). -101
// when `session` is null; otherwise 0 and *session holds the new session's one reference.
// Blocking: the first session of the process starts libfreenect and lists the USB devices.
__attribute__((visibility("default"))) int32_t CamSession_Create(depthscope::CamSession** session);
// Debug counter: runtime objects of every kind alive in the process. 0 once every reference is
// released.
__attribute__((visibility("default"))) int64_t freenect_LiveObjectCount();
}
