#include "v4l2/node_events.h"

#include <sys/inotify.h>
#include <unistd.h>

#if DEPTHSCOPE_V4L2_WITH_UDEV
#include <libudev.h>
#endif

namespace depthscope::v4l2 {

namespace {

// inotify on a folder of nodes.
class FolderEvents final : public NodeEvents {
 public:
  explicit FolderEvents(int fd) : fd_(fd) {}
  ~FolderEvents() override { ::close(fd_); }

  int Descriptor() const override { return fd_; }
  std::vector<std::string> Drain() override {
    std::vector<std::string> names;
    alignas(inotify_event) char events[4096];
    ssize_t got;
    while ((got = ::read(fd_, events, sizeof events)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0) names.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names;
  }

 private:
  const int fd_;
};

std::unique_ptr<NodeEvents> WatchFolder(const std::string& folder) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  const uint32_t mask = IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM;
  if (::inotify_add_watch(fd, folder.c_str(), mask) < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FolderEvents>(fd);
}

#if DEPTHSCOPE_V4L2_WITH_UDEV
// libudev's monitor of video4linux devices, after udev's rules ran.
class UdevEvents final : public NodeEvents {
 public:
  UdevEvents(udev* context, udev_monitor* monitor) : context_(context), monitor_(monitor) {}
  ~UdevEvents() override {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }

  int Descriptor() const override { return udev_monitor_get_fd(monitor_); }
  std::vector<std::string> Drain() override {
    std::vector<std::string> names;
    // The monitor's socket is non-blocking: receive gives null once nothing waits.
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
      if (const char* name = udev_device_get_sysname(device)) names.emplace_back(name);
      udev_device_unref(device);
    }
    return names;
  }

 private:
  udev* const context_;
  udev_monitor* const monitor_;
};

std::unique_ptr<NodeEvents> WatchUdev() {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "video4linux", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_unique<UdevEvents>(context, monitor);
}
#endif

}  // namespace

std::unique_ptr<NodeEvents> NodeEvents::Watch(const std::string& root) {
#if DEPTHSCOPE_V4L2_WITH_UDEV
  if (root.empty()) {
    if (auto events = WatchUdev()) return events;
  }
#endif
  return WatchFolder(root + "/dev");
}

}  // namespace depthscope::v4l2
