// The camera controls (runtime/camera_controls.h) of an open Kinect:
//
//   tilt                the motor's angle, -27 to 27 degrees up from level (libfreenect's
//                       freenect_set_tilt_degs; the motor takes its range, moving slowly).
//   led                 the LED, libfreenect's freenect_led_options as an integer 0 to 6:
//                       0 off, 1 green, 2 red, 3 yellow, 4 and 5 blinking green, 6 blinking
//                       red and yellow.
//   auto_exposure,      the colour camera's flags (freenect_set_flag), on by default.
//   auto_white_balance
//
// tilt and led are there where the device opened with its motor (newer models open without
// it), the flags where the library has freenect_set_flag (the replay stand-in has not). None of
// them can be read from the device as it was set: each reads the value last set (the motor's
// reported angle trails it while it moves), and the start value before any. A set blocks until
// the event thread has called libfreenect (KinectContext's statuses).
#pragma once

#include <memory>
#include <vector>

#include "freenect/kinect_context.h"
#include "provider_kit/device_controls.h"

namespace depthscope::freenect {

// The controls of the open `device`. Never blocks.
std::vector<kit::Control> KinectControls(const std::shared_ptr<KinectContext>& context,
                                         int32_t device);

}  // namespace depthscope::freenect
