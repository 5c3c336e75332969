#include "v4l2/node_controls.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "runtime/camera_controls.h"
#include "v4l2/node_ioctl.h"

namespace depthscope::v4l2 {
namespace {

// The kernel's exposure time unit, in milliseconds.
constexpr float kExposureUnitMs = 0.1f;

// The automatic exposure modes auto_exposure turns on, the first the menu offers.
constexpr int32_t kAutoExposureModes[] = {V4L2_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY,
                                          V4L2_EXPOSURE_SHUTTER_PRIORITY};

// A node opened for one question, closed when it goes.
class NodeHandle {
 public:
  explicit NodeHandle(const std::string& path)
      : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~NodeHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  NodeHandle(const NodeHandle&) = delete;
  NodeHandle& operator=(const NodeHandle&) = delete;
  int fd() const { return fd_; }

 private:
  const int fd_;
};

// The kernel control `id` of the open node, when it has it.
std::optional<v4l2_queryctrl> QueryControl(int fd, uint32_t id) {
  v4l2_queryctrl query{};
  query.id = id;
  if (Ioctl(fd, VIDIOC_QUERYCTRL, &query) < 0 || (query.flags & V4L2_CTRL_FLAG_DISABLED) != 0)
    return std::nullopt;
  return query;
}

bool MenuOffers(int fd, const v4l2_queryctrl& menu, int32_t item) {
  if (item < menu.minimum || item > menu.maximum) return false;
  v4l2_querymenu query{};
  query.id = menu.id;
  query.index = static_cast<uint32_t>(item);
  return Ioctl(fd, VIDIOC_QUERYMENU, &query) == 0;
}

// One kernel control of one node, as a control's getter and setter use it. `last` is shared by
// both (any thread).
struct KernelControl {
  std::string path;
  uint32_t id = 0;
  std::shared_ptr<std::atomic<int32_t>> last;

  // The kernel's value, or the last one known when the node does not answer.
  int32_t Get() const {
    NodeHandle node(path);
    v4l2_control control{};
    control.id = id;
    if (node.fd() >= 0 && Ioctl(node.fd(), VIDIOC_G_CTRL, &control) == 0)
      last->store(control.value);
    return last->load();
  }
  CamStatus Set(int32_t value) const {
    NodeHandle node(path);
    if (node.fd() < 0) return kStatusDeviceLost;
    v4l2_control control{};
    control.id = id;
    control.value = value;
    if (Ioctl(node.fd(), VIDIOC_S_CTRL, &control) < 0) {
      if (errno == ERANGE || errno == EINVAL) return kStatusOutOfRange;
      if (errno == ENODEV) return kStatusDeviceLost;
      return kStatusFailed;
    }
    last->store(value);
    return kStatusSuccess;
  }
};

KernelControl Served(const std::string& path, const v4l2_queryctrl& query) {
  return {path, query.id, std::make_shared<std::atomic<int32_t>>(query.default_value)};
}

std::optional<kit::Control> AutoExposure(int fd, const std::string& path,
                                         const v4l2_queryctrl& menu) {
  if (!MenuOffers(fd, menu, V4L2_EXPOSURE_MANUAL)) return std::nullopt;
  std::optional<int32_t> automatic;
  for (int32_t mode : kAutoExposureModes) {
    if (MenuOffers(fd, menu, mode)) {
      automatic = mode;
      break;
    }
  }
  if (!automatic) return std::nullopt;
  const KernelControl kernel = Served(path, menu);
  const int32_t on = *automatic;
  return kit::BoolControl(
      kPropertyAutoExposure, menu.default_value != V4L2_EXPOSURE_MANUAL,
      [kernel] { return kernel.Get() != V4L2_EXPOSURE_MANUAL ? 1.0f : 0.0f; },
      [kernel, on](float value) { return kernel.Set(value != 0.0f ? on : V4L2_EXPOSURE_MANUAL); });
}

kit::Control Exposure(const std::string& path, const v4l2_queryctrl& query) {
  const KernelControl kernel = Served(path, query);
  return kit::RealControl(
      kPropertyExposure, static_cast<float>(query.minimum) * kExposureUnitMs,
      static_cast<float>(query.maximum) * kExposureUnitMs,
      static_cast<float>(query.default_value) * kExposureUnitMs,
      [kernel] { return static_cast<float>(kernel.Get()) * kExposureUnitMs; },
      [kernel, query](float ms) {
        const auto units = static_cast<int32_t>(std::lround(ms / kExposureUnitMs));
        return kernel.Set(std::clamp(units, query.minimum, query.maximum));
      });
}

kit::Control Gain(const std::string& path, const v4l2_queryctrl& query) {
  const KernelControl kernel = Served(path, query);
  return kit::IntegerControl(
      kPropertyGain, static_cast<float>(query.minimum), static_cast<float>(query.maximum),
      static_cast<float>(std::max(query.step, 1)), static_cast<float>(query.default_value),
      [kernel] { return static_cast<float>(kernel.Get()); },
      [kernel](float value) { return kernel.Set(static_cast<int32_t>(std::lround(value))); });
}

kit::Control AutoWhiteBalance(const std::string& path, const v4l2_queryctrl& query) {
  const KernelControl kernel = Served(path, query);
  return kit::BoolControl(
      kPropertyAutoWhiteBalance, query.default_value != 0,
      [kernel] { return kernel.Get() != 0 ? 1.0f : 0.0f; },
      [kernel](float value) { return kernel.Set(value != 0.0f ? 1 : 0); });
}

}  // namespace

std::vector<kit::Control> ControlsOfNodes(const std::vector<CaptureNode>& nodes) {
  std::vector<kit::Control> controls;
  bool autoExposure = false, exposure = false, gain = false, whiteBalance = false;
  for (const CaptureNode& node : nodes) {
    NodeHandle handle(node.path);
    if (handle.fd() < 0) continue;
    const int fd = handle.fd();
    if (!autoExposure) {
      if (const auto q = QueryControl(fd, V4L2_CID_EXPOSURE_AUTO)) {
        if (auto c = AutoExposure(fd, node.path, *q)) {
          controls.push_back(std::move(*c));
          autoExposure = true;
        }
      }
    }
    if (!exposure) {
      if (const auto q = QueryControl(fd, V4L2_CID_EXPOSURE_ABSOLUTE)) {
        controls.push_back(Exposure(node.path, *q));
        exposure = true;
      }
    }
    if (!gain) {
      if (const auto q = QueryControl(fd, V4L2_CID_GAIN)) {
        controls.push_back(Gain(node.path, *q));
        gain = true;
      }
    }
    if (!whiteBalance) {
      if (const auto q = QueryControl(fd, V4L2_CID_AUTO_WHITE_BALANCE)) {
        controls.push_back(AutoWhiteBalance(node.path, *q));
        whiteBalance = true;
      }
    }
  }
  return controls;
}

}  // namespace depthscope::v4l2
