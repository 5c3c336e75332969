// The V4L2 cameras as the kit asks for them: each camera a device, each of its capture nodes
// a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "provider_kit/provider_kit.h"
#include "v4l2/node_tree.h"

namespace depthscope::v4l2 {

// The cameras `cameras` found under `root` (node_tree.h), kept current: a watcher thread
// follows the tree's node events (node_events.h) and finds the cameras again when a node
// arrives or leaves, so that the list answered (and CamDeviceChanges' generation) follows
// cameras plugged in and removed; a device already open keeps the streams it was made with.
// Nodes that cannot be opened are named on `diagnostics` (borrowed; standard error for the
// process's sessions) as FindCameras does. Without node events (no inotify, no udev) the list
// stays as found and the module offers no CamDeviceChanges. Depth in millimetres (the kit's
// default): UVC depth cameras give Z16 in 1 mm units.
//
// Threads: the watcher is the capture backend's own, started here and joined by the thread of
// its last release; it opens nodes while it looks (blocking), never under the list's lock.
std::shared_ptr<kit::CaptureBackend> MakeCameras(std::vector<Camera> cameras, std::string root,
                                                 std::FILE* diagnostics);

}  // namespace depthscope::v4l2
