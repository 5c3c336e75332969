#include "v4l2/node_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "runtime/cam_labels.h"
#include "v4l2/frame_size_steps.h"
#include "v4l2/node_ioctl.h"

namespace depthscope::v4l2 {

namespace {

// The number N of a name "videoN", or -1.
int NodeNumber(const char* name) {
  if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0') return -1;
  char* end = nullptr;
  const long n = std::strtol(name + 5, &end, 10);
  return *end == '\0' && n >= 0 && n < INT_MAX ? static_cast<int>(n) : -1;
}

// The first line of `path`, or "".
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Names a node that cannot be opened, once per path in the process: the set of paths told is
// the process's, as the diagnostic is.
void TellOnce(std::FILE* diagnostics, const std::string& path, int error) {
  static std::mutex mutex;
  static std::set<std::string> told;
  {
    std::lock_guard lock(mutex);
    if (!told.insert(path).second) return;
  }
  std::fprintf(diagnostics, "depthscope: V4L2 node %s skipped: cannot open it: %s%s\n",
               path.c_str(), std::strerror(error),
               error == EACCES ? " (see the note on the video group in the README)" : "");
}

// The USB device folder the node's sysfs "device" link leads to (the interface's parent), or
// "" when there is none.
std::string UsbDeviceOf(const std::string& root, const std::string& node) {
  const std::string link = root + "/sys/class/video4linux/" + node + "/device";
  char resolved[PATH_MAX];
  if (::realpath(link.c_str(), resolved) == nullptr) return "";
  std::string folder(resolved);
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "";
  folder.resize(slash);
  if (FirstLine(folder + "/idVendor").empty()) return "";
  return folder;
}

// The frame sizes the node gives for `fourcc`: its list, or the sizes offered within its range
// (frame_size_steps.h).
std::vector<std::pair<uint32_t, uint32_t>> SizesOfFormat(int fd, uint32_t fourcc) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (uint32_t s = 0;; ++s) {
    v4l2_frmsizeenum size{};
    size.index = s;
    size.pixel_format = fourcc;
    if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
    if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) {
      if (s == 0) return SizesInRange(size.type, size.stepwise);
      break;
    }
    out.emplace_back(size.discrete.width, size.discrete.height);
  }
  return out;
}

// The frame intervals the node gives for `fourcc` at width x height: its list (without zero
// fractions), or the intervals offered within its range.
std::vector<v4l2_fract> IntervalsOfSize(int fd, uint32_t fourcc, uint32_t width, uint32_t height) {
  std::vector<v4l2_fract> out;
  for (uint32_t i = 0;; ++i) {
    v4l2_frmivalenum interval{};
    interval.index = i;
    interval.pixel_format = fourcc;
    interval.width = width;
    interval.height = height;
    if (Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) < 0) break;
    if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) {
      if (i == 0) return IntervalsInRange(interval.type, interval.stepwise);
      break;
    }
    if (interval.discrete.numerator == 0 || interval.discrete.denominator == 0) continue;
    out.push_back(interval.discrete);
  }
  return out;
}

}  // namespace

std::string TreeRoot() {
  const char* root = std::getenv("DEPTHSCOPE_V4L2_ROOT");
  return root != nullptr ? root : "";
}

StreamModes ModesOfNode(int fd) {
  std::vector<NodeMode> depth, colour, infrared;
  for (uint32_t f = 0;; ++f) {
    v4l2_fmtdesc desc{};
    desc.index = f;
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(fd, VIDIOC_ENUM_FMT, &desc) < 0) break;
    const uint32_t format = RuntimeFormatOf(desc.pixelformat);
    if (format == 0) continue;
    for (const auto& [width, height] : SizesOfFormat(fd, desc.pixelformat)) {
      for (const v4l2_fract& interval : IntervalsOfSize(fd, desc.pixelformat, width, height)) {
        NodeMode mode;
        mode.fourcc = desc.pixelformat;
        mode.width = width;
        mode.height = height;
        mode.intervalNumerator = interval.numerator;
        mode.intervalDenominator = interval.denominator;
        if (format == kFormatDepth) {
          depth.push_back(mode);
        } else if (ImageTypeOf(format) == kImageTypeIr) {
          infrared.push_back(mode);
        } else {
          colour.push_back(mode);
        }
      }
    }
  }
  // A node is one stream of one image type: depth first, then colour, infrared when it has
  // nothing else.
  const std::vector<NodeMode>& chosen =
      !depth.empty() ? depth : (!colour.empty() ? colour : infrared);
  StreamModes out;
  for (const NodeMode& mode : chosen) AddMode(out, mode);
  return out;
}

std::vector<Camera> FindCameras(const std::string& root, std::FILE* diagnostics) {
  const std::string devFolder = root + "/dev";
  std::map<int, std::string> nodes;  // by number
  if (DIR* dir = ::opendir(devFolder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const int n = NodeNumber(entry->d_name);
      if (n >= 0) nodes.emplace(n, entry->d_name);
    }
    ::closedir(dir);
  }
  std::vector<Camera> cameras;
  std::vector<std::string> usbOf;  // each camera's USB device folder ("" for none)
  for (const auto& [number, name] : nodes) {
    const std::string path = devFolder + "/" + name;
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      // Gone between the listing and the open (unplugged while we looked): not a node to name.
      if (errno != ENOENT && errno != ENODEV && errno != ENXIO) TellOnce(diagnostics, path, errno);
      continue;
    }
    v4l2_capability caps{};
    StreamModes modes;
    std::string card;
    if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
      const uint32_t has =
          (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
      if ((has & V4L2_CAP_VIDEO_CAPTURE) != 0 && (has & V4L2_CAP_STREAMING) != 0) {
        modes = ModesOfNode(fd);
        card.assign(reinterpret_cast<const char*>(caps.card),
                    strnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
      }
    }
    ::close(fd);
    if (modes.profiles.empty()) continue;

    const std::string usb = UsbDeviceOf(root, name);
    auto same = std::find(usbOf.begin(), usbOf.end(), usb);
    if (usb.empty() || same == usbOf.end()) {
      Camera camera;
      if (usb.empty()) {
        camera.name = card.empty() ? name : card;
      } else {
        const std::string product = FirstLine(usb + "/product");
        const std::string serial = FirstLine(usb + "/serial");
        camera.name = product.empty() ? (card.empty() ? name : card) : product;
        if (!serial.empty()) camera.name += " (serial " + serial + ")";
      }
      cameras.push_back(std::move(camera));
      usbOf.push_back(usb);
      same = usbOf.end() - 1;
    }
    cameras[static_cast<size_t>(same - usbOf.begin())].nodes.push_back({path, std::move(modes)});
  }
  return cameras;
}

}  // namespace depthscope::v4l2
