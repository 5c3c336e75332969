// The device of a camera published as ROS 2 topics under a namespace, as the provider kit asks
// for it: one device, "ros2: NS", whose streams are depth (kFormatDepth, millimetres) then colour
// (kFormatColorRgb24, converted to BGRA at lock time), each that brought an image while the
// subscription was opened. A stream's profile 0 is the size its first image had, profile 1 its
// half (kit::FullAndHalf), so that the viewer's 320x240 depth and 640x480 colour find a camera
// publishing 640x480 of both; frame rates report 30, what is published is not known ahead.
// Calibrations are the latest camera_info's, when one came (CamCalibration; none before).
// Depth units: millimetres, 0 no reading.
//
// Threads: as the kit's hooks (provider_kit.h); the streams' workers are stream.h's.
#pragma once

#include <cstdio>
#include <memory>

#include "provider_kit/provider_kit.h"
#include "ros2/camera_subscription.h"

namespace depthscope::ros2 {

// The one device over `camera`; its streams' lines go to `diagnostics` (borrowed).
std::shared_ptr<kit::CaptureBackend> MakePublishedCamera(std::shared_ptr<CameraSubscription> camera,
                                                         std::FILE* diagnostics);

}  // namespace depthscope::ros2
