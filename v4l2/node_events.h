// Video nodes arriving in and leaving the tree (node_tree.h), seen once and shared by whoever
// follows them: a stream waiting for its lost node's return, the camera list following cameras
// plugged in and removed.
//
// Where from: under a test root (DEPTHSCOPE_V4L2_ROOT), inotify on ROOT/dev; on the system,
// libudev's monitor of the video4linux subsystem, which reports a node once udev has set it up
// (its permissions applied), or inotify on /dev in a build without libudev.
//
// Threads: one owner thread polls Descriptor() and calls Drain(); neither blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace depthscope::v4l2 {

class NodeEvents {
 public:
  // Watching `root`'s nodes from now on; null when it cannot watch (no inotify descriptor, no
  // udev monitor, no ROOT/dev folder).
  static std::unique_ptr<NodeEvents> Watch(const std::string& root);
  virtual ~NodeEvents() = default;

  // Readable (POLLIN) while events wait.
  virtual int Descriptor() const = 0;
  // The events waiting, read without blocking: the names ("videoN") of the nodes that arrived,
  // changed or left, in the order seen (a name may repeat).
  virtual std::vector<std::string> Drain() = 0;
};

}  // namespace depthscope::v4l2
