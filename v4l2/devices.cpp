#include "v4l2/devices.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "runtime/utf.h"
#include "v4l2/node_controls.h"
#include "v4l2/node_events.h"
#include "v4l2/stream.h"

namespace depthscope::v4l2 {

namespace {

class V4l2Device final : public kit::DeviceBackend {
 public:
  // Blocking: asks the camera's nodes for their controls.
  explicit V4l2Device(Camera camera)
      : camera_(std::move(camera)), controls_(ControlsOfNodes(camera_.nodes)) {}

  std::vector<std::vector<kit::StreamProfile>> Streams() const override {
    std::vector<std::vector<kit::StreamProfile>> out;
    for (const CaptureNode& node : camera_.nodes) out.push_back(node.modes.profiles);
    return out;
  }
  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    const CaptureNode& node = camera_.nodes[index];
    return V4l2Stream::Open(node.path, node.modes, out);
  }
  std::vector<kit::Control> Controls() const override { return controls_; }

 private:
  const Camera camera_;
  const std::vector<kit::Control> controls_;
};

// The same cameras: names and nodes alike (a camera's modes do not change while it is in).
bool SameCameras(const std::vector<Camera>& a, const std::vector<Camera>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].nodes.size() != b[i].nodes.size()) return false;
    for (size_t n = 0; n < a[i].nodes.size(); ++n)
      if (a[i].nodes[n].path != b[i].nodes[n].path) return false;
  }
  return true;
}

// The cameras as they are now: the list found at the start, looked for again by a watcher
// thread of ours whenever a node arrives or leaves.
class V4l2Cameras final : public kit::CaptureBackend {
 public:
  V4l2Cameras(std::vector<Camera> cameras, std::string root, std::FILE* diagnostics)
      : root_(std::move(root)),
        diagnostics_(diagnostics),
        events_(NodeEvents::Watch(root_)),
        stop_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
        cameras_(std::move(cameras)) {
    if (events_ && stop_ >= 0) watcher_ = std::thread([this] { Watch(); });
  }
  // The thread of the last release: stops the watcher and joins it.
  ~V4l2Cameras() override {
    if (watcher_.joinable()) {
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = ::write(stop_, &one, sizeof one);
      watcher_.join();
    }
    if (stop_ >= 0) ::close(stop_);
  }

  int32_t DeviceCount() const override {
    std::lock_guard lock(mutex_);
    return static_cast<int32_t>(cameras_.size());
  }
  std::u16string DeviceName(int32_t index) const override {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= cameras_.size()) return u"";
    return AsciiToUtf16Lenient(cameras_[static_cast<size_t>(index)].name);
  }
  // Blocking: the device asks its nodes for their controls.
  CamStatus OpenDevice(int32_t index, std::shared_ptr<kit::DeviceBackend>* out) override {
    std::lock_guard lock(mutex_);
    if (index < 0 || static_cast<size_t>(index) >= cameras_.size()) return kStatusNothingFurther;
    *out = std::make_shared<V4l2Device>(cameras_[static_cast<size_t>(index)]);
    return kStatusSuccess;
  }
  const kit::DeviceGeneration* Changes() const override {
    return watcher_.joinable() ? &generation_ : nullptr;
  }

 private:
  // The watcher thread: each batch of node events, the tree looked at again (blocking: opens
  // every node); a list that differs replaces the one answered, and the generation moves on.
  void Watch() {
    for (;;) {
      pollfd fds[2] = {{stop_, POLLIN, 0}, {events_->Descriptor(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if ((fds[0].revents & POLLIN) != 0) return;
      if (events_->Drain().empty()) continue;
      std::vector<Camera> found = FindCameras(root_, diagnostics_);
      {
        std::lock_guard lock(mutex_);
        if (SameCameras(found, cameras_)) continue;
        cameras_ = std::move(found);
      }
      generation_.Bump();
    }
  }

  const std::string root_;
  std::FILE* const diagnostics_;
  const std::unique_ptr<NodeEvents> events_;  // the watcher's
  const int stop_;                            // an eventfd: the destructor stops the watcher
  kit::DeviceGeneration generation_;
  mutable std::mutex mutex_;
  std::vector<Camera> cameras_;  // guarded by mutex_
  std::thread watcher_;
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakeCameras(std::vector<Camera> cameras, std::string root,
                                                 std::FILE* diagnostics) {
  return std::make_shared<V4l2Cameras>(std::move(cameras), std::move(root), diagnostics);
}

}  // namespace depthscope::v4l2
