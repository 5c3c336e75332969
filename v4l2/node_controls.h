// The camera controls (runtime/camera_controls.h) of a V4L2 camera, from its nodes' kernel
// controls: each control is served by the first capture node that has its kernel control
// (VIDIOC_QUERYCTRL, not disabled), read with VIDIOC_G_CTRL and set with VIDIOC_S_CTRL.
//
//   auto_exposure       V4L2_CID_EXPOSURE_AUTO, a menu, as a bool: 0 is V4L2_EXPOSURE_MANUAL,
//                       1 the first automatic mode the menu offers (AUTO, APERTURE_PRIORITY,
//                       SHUTTER_PRIORITY, in that order); it reads 1 in any automatic mode. A
//                       menu without the manual mode or without an automatic one is left out.
//   exposure            V4L2_CID_EXPOSURE_ABSOLUTE (100 µs units) in milliseconds, a real range
//                       (the kernel's minimum and maximum over 10); a value is set to the
//                       nearest unit.
//   gain                V4L2_CID_GAIN, the kernel's integer range and step.
//   auto_white_balance  V4L2_CID_AUTO_WHITE_BALANCE, a bool.
//
// Each get and set opens the node, asks it and closes it again (through libc's open, ioctl and
// close, so that a preloaded device model can serve them): a control holds no descriptor, and
// the streams' own descriptors are untouched. A set gives -103 when the kernel refuses the value
// (ERANGE, EINVAL), -202 when the node cannot be opened or is gone, -1 for any other refusal
// (EACCES: the control is inactive now, EBUSY). A get the node does not answer gives the last
// value read or set.
#pragma once

#include <vector>

#include "provider_kit/device_controls.h"
#include "v4l2/node_tree.h"

namespace depthscope::v4l2 {

// Blocking: opens and asks each node of `nodes`.
std::vector<kit::Control> ControlsOfNodes(const std::vector<CaptureNode>& nodes);

}  // namespace depthscope::v4l2
