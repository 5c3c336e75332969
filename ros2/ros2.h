// libdepthscope_ros2.so's exported entry points: the only symbols the library exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runtime/cam_interfaces.h"

extern "C" {
// A new session with no capture module: a camera published as ROS 2 topics is opened by its
// address, as a recording is. -101 when `session` is null; otherwise 0 and *session holds the
// new session's one reference. Does not block.
__attribute__((visibility("default"))) int32_t CamSession_Create(depthscope::CamSession** session);
// Plays "ros2:NAMESPACE" (kStatusUnsupported for any other path): subscribes to NAMESPACE's
// depth and colour images and camera_info on the DDS domain ROS_DOMAIN_ID names (0 unset),
// reaching the loopback interface only unless ROS_AUTOMATIC_DISCOVERY_RANGE or CYCLONEDDS_URI
// say otherwise (ros2_wire/dds_reach.h); the contract is CamOpenRecordingFn's
// (runtime/cam_interfaces.h). Blocks up to 5 s (ros2/camera_subscription.h) for the first image
// of each stream. kStatusFailed with the reason (one line) when the namespace is not one, DDS
// cannot start, or no image came: none on either topic, or, with kRecordingDepthAndColour,
// none on one of them. The stream never ends: it is live (lost while its publisher is gone).
__attribute__((visibility("default"))) int32_t CamSession_OpenRecording(
    const char* path, uint32_t flags, std::FILE* diagnostics, char* problem, size_t problemSize,
    depthscope::CamCapture** out);
// Debug counter: runtime objects of every kind alive in the process. 0 once every reference
// is released.
__attribute__((visibility("default"))) int64_t ros2_LiveObjectCount();
}
