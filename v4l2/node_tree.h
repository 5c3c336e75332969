// Where the V4L2 capture nodes are and which of them make one camera.
//
// The nodes are DIR/dev/videoN and their sysfs folders DIR/sys/class/video4linux/videoN, DIR
// being "" (the system's /dev and /sys) or DEPTHSCOPE_V4L2_ROOT when set: the test seam, which
// changes where the back end looks and nothing else. A node is a capture node when
// VIDIOC_QUERYCAP gives video capture with streaming (metadata and output nodes are not).
// Nodes whose sysfs "device" link leads to interfaces of one USB device (its folder holds
// idVendor, idProduct, serial, product) are one camera, named "PRODUCT (serial SERIAL)"; a node
// without a USB device is a camera of its own, named by its card name.
//
// Nodes are reached through libc's open, close and ioctl only (no libv4l2), so that a
// preloaded library can serve them (tests/v4l2/device_model/).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "v4l2/pixel_formats.h"

namespace depthscope::v4l2 {

// One capture node of a camera: one stream.
struct CaptureNode {
  std::string path;  // DIR/dev/videoN
  StreamModes modes;
};

struct Camera {
  std::string name;
  std::vector<CaptureNode> nodes;  // in node-number order
};

// "" or the value of DEPTHSCOPE_V4L2_ROOT.
std::string TreeRoot();

// The cameras under `root` now, in the order of their first node's number, each with the
// capture nodes that have a profile we deliver. A node that cannot be opened (no permission,
// busy) is skipped and named on `diagnostics`, once per path in the process; one that left
// between the listing and its open (unplugged) is skipped silently. Blocking: opens
// and asks every node.
std::vector<Camera> FindCameras(const std::string& root, std::FILE* diagnostics);

// The profiles of the open node `fd`, from VIDIOC_ENUM_FMT, ENUM_FRAMESIZES and
// ENUM_FRAMEINTERVALS (discrete sizes and intervals, as UVC devices give them; a step or
// continuous range as v4l2/frame_size_steps.h offers it), each followed by its half. A node that
// offers depth (Z16) gives its depth profiles alone; one that offers colour, its colour profiles
// alone; infrared (GREY, Y16, Y8I) is given by a node with neither.
StreamModes ModesOfNode(int fd);

}  // namespace depthscope::v4l2
