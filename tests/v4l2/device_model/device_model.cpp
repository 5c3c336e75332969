#include "tests/v4l2/device_model/device_model.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/v4l2/device_model/pattern.h"

namespace depthscope::v4l2model {

namespace {

namespace fs = std::filesystem;

// The interposed functions run before the sanitizers' runtime is ready (libc and the loader
// call them while the process starts): until Install() they touch nothing instrumented, not
// even a function-local static, and only pass the call on.
#define MODEL_UNINSTRUMENTED __attribute__((no_sanitize("thread", "address", "undefined")))

bool serving = false;  // set once by Install(); read with __atomic builtins

MODEL_UNINSTRUMENTED bool Serving() {
  return __atomic_load_n(&serving, __ATOMIC_ACQUIRE);
}

// The next definition of `name` (libc's, or a sanitizer's interceptor), found once.
template <typename Fn>
MODEL_UNINSTRUMENTED Fn Next(Fn* slot, const char* name) {
  Fn fn = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (fn == nullptr) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    __atomic_store_n(slot, fn, __ATOMIC_RELEASE);
  }
  return fn;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using IoctlFn = int (*)(int, unsigned long, ...);
using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
using PollFn = int (*)(pollfd*, nfds_t, int);

OpenFn nextOpen = nullptr, nextOpen64 = nullptr;
OpenAtFn nextOpenAt = nullptr, nextOpenAt64 = nullptr;
CloseFn nextClose = nullptr;
IoctlFn nextIoctl = nullptr;
MmapFn nextMmap = nullptr;
PollFn nextPoll = nullptr;

MODEL_UNINSTRUMENTED CloseFn RealClose() {
  return Next(&nextClose, "close");
}
MODEL_UNINSTRUMENTED MmapFn RealMmap() {
  return Next(&nextMmap, "mmap");
}

struct Buffer {
  v4l2_buffer info{};
  bool queued = false;
};

// One open node.
struct OpenNode {
  const Node* shape = nullptr;
  std::string usbFolder;
  bool lost = false;
  uint32_t fourcc = 0, width = 0, height = 0;
  uint32_t intervalNum = 1, intervalDen = 30;
  int memfd = -1;
  uint8_t* memory = nullptr;
  size_t bufferBytes = 0;
  std::vector<Buffer> buffers;
  std::deque<uint32_t> done;  // dequeue order
  bool streaming = false;
  uint32_t frame = 0;
  std::thread producer;
  std::vector<uint8_t> jpeg;  // the MJPG picture, encoded at STREAMON
};

struct Model {
  std::mutex mutex;
  std::condition_variable changed;
  std::string root;
  std::deque<Camera> cameras;  // a deque: Plug keeps open nodes' shapes where they are
  std::map<int, NodeFaults> faults;
  std::map<int, std::unique_ptr<OpenNode>> open;  // by descriptor
  // The timestamp (microseconds) each frame was given, by node number and frame number.
  std::map<std::pair<int, uint32_t>, int64_t> stamps;
  // The kernel controls' values set, by node number and control id.
  std::map<std::pair<int, uint32_t>, int32_t> controlValues;
};

Model& TheModel() {
  // Never destroyed: libraries may close descriptors during exit.
  static Model* model = new Model;
  return *model;
}

// Bytes per row of a raw format: one per pixel for GREY, two for the others.
uint32_t BytesPerLine(uint32_t fourcc, uint32_t w) {
  return fourcc == V4L2_PIX_FMT_GREY ? w : w * 2;
}

size_t SizeImage(uint32_t fourcc, uint32_t w, uint32_t h) {
  return fourcc == V4L2_PIX_FMT_MJPEG ? static_cast<size_t>(w) * h * 2 + 4096
                                      : static_cast<size_t>(BytesPerLine(fourcc, w)) * h;
}

// Under the mutex.
const Node* FindNode(Model& m, int number, std::string* usb) {
  for (const Camera& c : m.cameras)
    for (const Node& n : c.nodes)
      if (n.number == number) {
        *usb = c.usbFolder;
        return &n;
      }
  return nullptr;
}

// The node number of `path` under the model's root, or -1.
int NodeOfPath(Model& m, const char* path) {
  if (path == nullptr || m.root.empty()) return -1;
  const std::string prefix = m.root + "/dev/video";
  if (std::strncmp(path, prefix.c_str(), prefix.size()) != 0) return -1;
  char* end = nullptr;
  const long n = std::strtol(path + prefix.size(), &end, 10);
  return end != path + prefix.size() && *end == '\0' ? static_cast<int>(n) : -1;
}

void FillFrame(OpenNode& node, uint32_t n, uint8_t* out, size_t* used) {
  if (node.fourcc == V4L2_PIX_FMT_MJPEG) {
    std::memcpy(out, node.jpeg.data(), node.jpeg.size());
    *used = node.jpeg.size();
    return;
  }
  for (uint32_t y = 0; y < node.height; ++y) {
    uint8_t* row = out + static_cast<size_t>(y) * BytesPerLine(node.fourcc, node.width);
    if (node.fourcc == V4L2_PIX_FMT_Z16 || node.fourcc == V4L2_PIX_FMT_Y16) {
      for (uint32_t x = 0; x < node.width; ++x) {
        const uint16_t v = node.fourcc == V4L2_PIX_FMT_Z16 ? DepthAt(x, y, n) : Grey16At(x, y, n);
        std::memcpy(row + 2 * x, &v, 2);
      }
    } else if (node.fourcc == V4L2_PIX_FMT_GREY) {
      for (uint32_t x = 0; x < node.width; ++x) row[x] = GreyAt(x, y, n);
    } else if (node.fourcc == V4L2_PIX_FMT_Y8I) {
      for (uint32_t x = 0; x < node.width; ++x) {
        row[2 * x] = GreyAt(x, y, n);
        row[2 * x + 1] = RightGreyAt(x, y, n);
      }
    } else {
      for (uint32_t pair = 0; pair < node.width / 2; ++pair)
        for (uint32_t i = 0; i < 4; ++i) row[4 * pair + i] = YuyvAt(pair, i, y, n);
    }
  }
  *used = SizeImage(node.fourcc, node.width, node.height);
}

// The producing thread of a streaming node.
void Produce(Model& m, int fd, OpenNode* node) {
  std::unique_lock lock(m.mutex);
  auto next = std::chrono::steady_clock::now();
  while (node->streaming && !node->lost) {
    const NodeFaults f = m.faults[node->shape->number];
    const auto period = f.periodMs > 0
                            ? std::chrono::milliseconds(f.periodMs)
                            : std::chrono::milliseconds(1000 * node->intervalNum /
                                                        std::max<uint32_t>(node->intervalDen, 1));
    next += period;
    m.changed.wait_until(lock, next, [&] { return !node->streaming || node->lost; });
    if (!node->streaming || node->lost) break;
    // At most one frame waiting; then the next queued buffer.
    m.changed.wait(lock, [&] {
      if (!node->streaming || node->lost) return true;
      if (!node->done.empty()) return false;
      for (const Buffer& b : node->buffers)
        if (b.queued) return true;
      return false;
    });
    if (!node->streaming || node->lost) break;
    for (Buffer& b : node->buffers) {
      if (!b.queued) continue;
      const uint32_t n = node->frame++;
      size_t used = 0;
      FillFrame(*node, n, node->memory + b.info.m.offset, &used);
      b.info.bytesused = static_cast<uint32_t>(used);
      b.info.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
      if (f.errorFrames.count(n) != 0) b.info.flags |= V4L2_BUF_FLAG_ERROR;
      if (f.shortFrames.count(n) != 0) b.info.bytesused /= 2;
      b.info.sequence = n;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      b.info.timestamp.tv_sec = now.tv_sec;
      b.info.timestamp.tv_usec = now.tv_nsec / 1000;
      m.stamps[{node->shape->number, n}] = int64_t{now.tv_sec} * 1000000 + b.info.timestamp.tv_usec;
      b.queued = false;
      node->done.push_back(b.info.index);
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t w = ::write(fd, &one, sizeof one);
      break;
    }
    next = std::chrono::steady_clock::now();
  }
}

void StopProducer(std::unique_lock<std::mutex>& lock, Model& m, OpenNode& node) {
  node.streaming = false;
  m.changed.notify_all();
  if (node.producer.joinable()) {
    std::thread t = std::move(node.producer);
    lock.unlock();
    t.join();
    lock.lock();
  }
  node.done.clear();
  for (Buffer& b : node.buffers) b.queued = false;
  // Frames counted in the descriptor are forgotten too.
  uint64_t count;
  (void)count;
}

void FreeBuffers(OpenNode& node) {
  if (node.memory != nullptr) munmap(node.memory, node.bufferBytes * node.buffers.size());
  if (node.memfd >= 0) RealClose()(node.memfd);
  node.memory = nullptr;
  node.memfd = -1;
  node.buffers.clear();
}

void EncodePicture(OpenNode& node) {
  std::vector<uint8_t> bgra(static_cast<size_t>(node.width) * node.height * 4);
  PictureBgra(node.width, node.height, bgra.data());
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  tjCompress2(tj, bgra.data(), static_cast<int>(node.width), 0, static_cast<int>(node.height),
              TJPF_BGRA, &out, &size, TJSAMP_422, 95, 0);
  node.jpeg.assign(out, out + size);
  tjFree(out);
  tjDestroy(tj);
}

int Fail(int error) {
  errno = error;
  return -1;
}

// Under the mutex.
const Control* FindControl(const Node& node, uint32_t id) {
  for (const Control& c : node.controls)
    if (c.id == id) return &c;
  return nullptr;
}

// Under the mutex.
int32_t ValueOf(Model& m, const Node& node, const Control& c) {
  auto it = m.controlValues.find({node.number, c.id});
  return it == m.controlValues.end() ? c.defaultValue : it->second;
}

// Whether the driver takes `value` for `c`: within the range, on the step, a menu's item.
bool Takes(const Control& c, int32_t value) {
  if (value < c.minimum || value > c.maximum) return false;
  if (c.type == V4L2_CTRL_TYPE_MENU) return c.menu.count(value) != 0;
  return c.step <= 1 || (value - c.minimum) % c.step == 0;
}

// Under the mutex (taken here).
int Serve(int fd, OpenNode& node, unsigned long request, void* arg) {
  Model& m = TheModel();
  std::unique_lock lock(m.mutex);
  if (node.lost) return Fail(ENODEV);
  const Node& shape = *node.shape;
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* caps = static_cast<v4l2_capability*>(arg);
      std::memset(caps, 0, sizeof *caps);
      std::strcpy(reinterpret_cast<char*>(caps->driver), "uvcvideo");
      std::snprintf(reinterpret_cast<char*>(caps->card), sizeof caps->card, "Model camera %s",
                    node.usbFolder.c_str());
      const uint32_t own = shape.capture ? V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING
                                         : V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
      caps->device_caps = own;
      caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                           V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* desc = static_cast<v4l2_fmtdesc*>(arg);
      if (!shape.capture || desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
          desc->index >= shape.formats.size())
        return Fail(EINVAL);
      desc->pixelformat = shape.formats[desc->index].fourcc;
      desc->flags = desc->pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* size = static_cast<v4l2_frmsizeenum*>(arg);
      for (const Format& f : shape.formats) {
        if (f.fourcc != size->pixel_format) continue;
        if (f.sizeRange) {
          if (size->index != 0) return Fail(EINVAL);
          size->type = f.sizeRange->type;
          size->stepwise = f.sizeRange->range;
          return 0;
        }
        if (size->index >= f.sizes.size()) return Fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = f.sizes[size->index].first;
        size->discrete.height = f.sizes[size->index].second;
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* interval = static_cast<v4l2_frmivalenum*>(arg);
      for (const Format& f : shape.formats) {
        if (f.fourcc != interval->pixel_format) continue;
        if (f.intervalRange) {
          if (interval->index != 0) return Fail(EINVAL);
          interval->type = f.intervalRange->type;
          interval->stepwise = f.intervalRange->range;
          return 0;
        }
        if (interval->index >= f.framesPerSecond.size()) return Fail(EINVAL);
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete.numerator = 1;
        interval->discrete.denominator = f.framesPerSecond[interval->index];
        return 0;
      }
      return Fail(EINVAL);
    }
    case VIDIOC_S_FMT: {
      auto* format = static_cast<v4l2_format*>(arg);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return Fail(EINVAL);
      if (!node.buffers.empty()) return Fail(EBUSY);
      v4l2_pix_format& pix = format->fmt.pix;
      const Format* chosen = &shape.formats.front();
      for (const Format& f : shape.formats)
        if (f.fourcc == pix.pixelformat) chosen = &f;
      std::pair<uint32_t, uint32_t> size;
      if (chosen->sizeRange) {
        const v4l2_frmsize_stepwise& r = chosen->sizeRange->range;
        size = {std::clamp(pix.width, r.min_width, r.max_width),
                std::clamp(pix.height, r.min_height, r.max_height)};
      } else {
        size = chosen->sizes.front();
        for (const auto& s : chosen->sizes)
          if (s.first == pix.width && s.second == pix.height) size = s;
      }
      node.fourcc = chosen->fourcc;
      node.width = size.first;
      node.height = size.second;
      pix.pixelformat = node.fourcc;
      pix.width = node.width;
      pix.height = node.height;
      pix.field = V4L2_FIELD_NONE;
      pix.bytesperline =
          node.fourcc == V4L2_PIX_FMT_MJPEG ? 0 : BytesPerLine(node.fourcc, node.width);
      pix.sizeimage = static_cast<uint32_t>(SizeImage(node.fourcc, node.width, node.height));
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto* parm = static_cast<v4l2_streamparm*>(arg);
      v4l2_fract& t = parm->parm.capture.timeperframe;
      if (t.numerator == 0 || t.denominator == 0) return Fail(EINVAL);
      node.intervalNum = t.numerator;
      node.intervalDen = t.denominator;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* request = static_cast<v4l2_requestbuffers*>(arg);
      if (request->memory != V4L2_MEMORY_MMAP) return Fail(EINVAL);
      if (node.streaming) return Fail(EBUSY);
      FreeBuffers(node);
      if (request->count == 0) return 0;
      const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      node.bufferBytes = (SizeImage(node.fourcc, node.width, node.height) + page - 1) / page * page;
      node.memfd = memfd_create("v4l2-model", MFD_CLOEXEC);
      if (ftruncate(node.memfd, static_cast<off_t>(node.bufferBytes * request->count)) != 0)
        return Fail(ENOMEM);
      node.memory =
          static_cast<uint8_t*>(RealMmap()(nullptr, node.bufferBytes * request->count,
                                           PROT_READ | PROT_WRITE, MAP_SHARED, node.memfd, 0));
      node.buffers.resize(request->count);
      for (uint32_t i = 0; i < request->count; ++i) {
        v4l2_buffer& b = node.buffers[i].info;
        b.index = i;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.length = static_cast<uint32_t>(SizeImage(node.fourcc, node.width, node.height));
        b.m.offset = static_cast<uint32_t>(i * node.bufferBytes);
      }
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(arg);
      if (buffer->index >= node.buffers.size()) return Fail(EINVAL);
      Buffer& b = node.buffers[buffer->index];
      if (request == VIDIOC_QBUF) {
        if (b.queued) return Fail(EINVAL);
        b.queued = true;
        m.changed.notify_all();
      }
      *buffer = b.info;
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(arg);
      uint64_t one = 0;
      if (node.done.empty() || ::read(fd, &one, sizeof one) != sizeof one) return Fail(EAGAIN);
      *buffer = node.buffers[node.done.front()].info;
      node.done.pop_front();
      m.changed.notify_all();
      return 0;
    }
    case VIDIOC_STREAMON:
      if (node.buffers.empty()) return Fail(EINVAL);
      if (node.streaming) return 0;
      if (node.fourcc == V4L2_PIX_FMT_MJPEG) EncodePicture(node);
      node.streaming = true;
      node.frame = 0;
      std::erase_if(m.stamps, [&](const auto& s) { return s.first.first == node.shape->number; });
      node.producer = std::thread(Produce, std::ref(m), fd, &node);
      return 0;
    case VIDIOC_STREAMOFF: {
      StopProducer(lock, m, node);
      // The frames counted in the descriptor go with them.
      uint64_t count = 0;
      while (::read(fd, &count, sizeof count) == sizeof count) {
      }
      return 0;
    }
    case VIDIOC_QUERYCTRL: {
      auto* query = static_cast<v4l2_queryctrl*>(arg);
      const Control* c = FindControl(shape, query->id);
      if (c == nullptr) return Fail(EINVAL);
      const uint32_t id = query->id;
      std::memset(query, 0, sizeof *query);
      query->id = id;
      query->type = c->type;
      std::snprintf(reinterpret_cast<char*>(query->name), sizeof query->name, "control %x", id);
      query->minimum = c->minimum;
      query->maximum = c->maximum;
      query->step = c->step;
      query->default_value = c->defaultValue;
      return 0;
    }
    case VIDIOC_QUERYMENU: {
      auto* item = static_cast<v4l2_querymenu*>(arg);
      const Control* c = FindControl(shape, item->id);
      if (c == nullptr || c->type != V4L2_CTRL_TYPE_MENU ||
          c->menu.count(static_cast<int32_t>(item->index)) == 0)
        return Fail(EINVAL);
      std::snprintf(reinterpret_cast<char*>(item->name), sizeof item->name, "mode %u", item->index);
      return 0;
    }
    case VIDIOC_G_CTRL: {
      auto* control = static_cast<v4l2_control*>(arg);
      const Control* c = FindControl(shape, control->id);
      if (c == nullptr) return Fail(EINVAL);
      control->value = ValueOf(m, shape, *c);
      return 0;
    }
    case VIDIOC_S_CTRL: {
      auto* control = static_cast<v4l2_control*>(arg);
      const Control* c = FindControl(shape, control->id);
      if (c == nullptr) return Fail(EINVAL);
      if (!Takes(*c, control->value)) return Fail(ERANGE);
      m.controlValues[{shape.number, c->id}] = control->value;
      return 0;
    }
    default:
      return Fail(ENOTTY);
  }
}

// The open model node of `fd`, or null.
OpenNode* NodeOf(int fd) {
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  auto it = m.open.find(fd);
  return it == m.open.end() ? nullptr : it->second.get();
}

// Opens a model node, or gives -2 when `path` is no model node.
int OpenModel(const char* path) {
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  const int number = NodeOfPath(m, path);
  if (number < 0) return -2;
  std::string usb;
  const Node* shape = FindNode(m, number, &usb);
  if (shape == nullptr || !fs::exists(path)) return Fail(ENOENT);
  if (shape->denied) return Fail(EACCES);
  const int fd = eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) return -1;
  auto node = std::make_unique<OpenNode>();
  node->shape = shape;
  node->usbFolder = usb;
  m.open[fd] = std::move(node);
  return fd;
}

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text << "\n";
}

}  // namespace

std::vector<Camera> StandardCameras() {
  const Format z16{V4L2_PIX_FMT_Z16, {{640, 480}}, {30, 15}, {}, {}};
  const Format depthColour{V4L2_PIX_FMT_YUYV, {{640, 480}}, {30}, {}, {}};
  const Format mjpg{V4L2_PIX_FMT_MJPEG, {{1280, 720}, {640, 480}}, {30}, {}, {}};
  const Format yuyv{V4L2_PIX_FMT_YUYV, {{640, 480}, {320, 240}}, {30}, {}, {}};
  // The depth camera's infrared node: the interleaved pair, its left camera alone, and 16 bits.
  const Format y8i{V4L2_PIX_FMT_Y8I, {{848, 480}}, {30}, {}, {}};
  const Format grey{V4L2_PIX_FMT_GREY, {{640, 480}}, {30}, {}, {}};
  const Format y16{V4L2_PIX_FMT_Y16, {{640, 480}}, {30}, {}, {}};
  const Control exposureMenu{V4L2_CID_EXPOSURE_AUTO,
                             V4L2_CTRL_TYPE_MENU,
                             0,
                             3,
                             1,
                             3,
                             {V4L2_EXPOSURE_MANUAL, V4L2_EXPOSURE_APERTURE_PRIORITY}};
  const std::vector<Control> colourControls{
      exposureMenu,
      {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 3, 2047, 1, 166, {}},
      {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, 0, 128, 2, 64, {}},
      {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, 0, 1, 1, 1, {}}};
  const std::vector<Control> webcamControls{
      exposureMenu, {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, 1, 5000, 1, 156, {}}};
  return {
      {"1-1",
       "feed",
       "0001",
       "DC0001",
       "Model Depth Camera",
       {{0, true, false, {z16}, {}},
        {1, false, false, {}, {}},
        {2, true, false, {depthColour}, colourControls},
        {3, true, false, {y8i, grey, y16}, {}}}},
      {"1-2",
       "feed",
       "0002",
       "WC0002",
       "Model Webcam",
       {{4, true, false, {mjpg, yuyv}, webcamControls}}},
      {"1-3", "feed", "0003", "LC0003", "Model Locked Camera", {{6, true, true, {yuyv}, {}}}},
  };
}

Camera StepwiseCamera() {
  Format z16{V4L2_PIX_FMT_Z16, {}, {}, SizeRange{}, IntervalRange{}};
  z16.sizeRange->range = {160, 1280, 16, 120, 720, 8};
  z16.intervalRange->range = {{1, 60}, {1, 5}, {1, 60}};
  return {"1-4", "feed", "0004", "SW0008", "Model Stepwise Camera", {{8, true, false, {z16}, {}}}};
}

// Writes `c`'s nodes, USB folder and sysfs links under `r`.
void WriteCamera(const fs::path& r, const Camera& c) {
  const fs::path usb = r / "sys/devices/pci0000:00/usb1" / c.usbFolder;
  fs::create_directories(usb);
  WriteFile(usb / "idVendor", c.vendorId);
  WriteFile(usb / "idProduct", c.productId);
  WriteFile(usb / "serial", c.serial);
  WriteFile(usb / "product", c.product);
  for (const Node& n : c.nodes) {
    const std::string name = "video" + std::to_string(n.number);
    const fs::path interface = usb / (c.usbFolder + ":1." + std::to_string(n.number / 2));
    fs::create_directories(interface);
    const fs::path classFolder = r / "sys/class/video4linux" / name;
    fs::create_directories(classFolder);
    fs::remove(classFolder / "device");
    fs::create_directory_symlink(interface, classFolder / "device");
    // The node last, as the kernel makes it once the device is set up.
    std::ofstream(r / "dev" / name).flush();
  }
}

void Install(const std::string& root, const std::vector<Camera>& cameras) {
  const fs::path r(root);
  fs::create_directories(r / "dev");
  fs::create_directories(r / "sys/class/video4linux");
  for (const Camera& c : cameras) WriteCamera(r, c);
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  m.root = root;
  m.cameras.assign(cameras.begin(), cameras.end());
  m.stamps.clear();
  m.faults.clear();
  m.controlValues.clear();
  __atomic_store_n(&serving, true, __ATOMIC_RELEASE);
}

void SetFaults(int node, const NodeFaults& faults) {
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  m.faults[node] = faults;
  m.changed.notify_all();
}

void Unplug(const std::string& usbFolder) {
  Model& m = TheModel();
  std::vector<std::string> names;
  {
    std::lock_guard lock(m.mutex);
    for (auto& [fd, node] : m.open) {
      if (node->usbFolder != usbFolder) continue;
      node->lost = true;
      // Wakes a poll on the node, which then sees POLLERR.
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t w = ::write(fd, &one, sizeof one);
    }
    m.changed.notify_all();
    for (const Camera& c : m.cameras)
      if (c.usbFolder == usbFolder)
        for (const Node& n : c.nodes) names.push_back("video" + std::to_string(n.number));
  }
  const fs::path r(m.root);
  for (const std::string& name : names) {
    fs::remove(r / "dev" / name);
    fs::remove_all(r / "sys/class/video4linux" / name);
  }
}

void Plug(const Camera& camera) {
  Model& m = TheModel();
  std::string root;
  {
    std::lock_guard lock(m.mutex);
    root = m.root;
    m.cameras.push_back(camera);
  }
  WriteCamera(root, camera);
}

void Replug(const std::string& usbFolder) {
  Model& m = TheModel();
  Camera camera;
  std::string root;
  {
    std::lock_guard lock(m.mutex);
    root = m.root;
    for (const Camera& c : m.cameras)
      if (c.usbFolder == usbFolder) camera = c;
  }
  WriteCamera(root, camera);
}

int64_t GivenStampMicroseconds(int node, uint32_t frame) {
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  const auto found = m.stamps.find({node, frame});
  return found == m.stamps.end() ? -1 : found->second;
}

int32_t ControlValue(int node, uint32_t id) {
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  std::string usb;
  const Node* shape = FindNode(m, node, &usb);
  const Control* c = shape == nullptr ? nullptr : FindControl(*shape, id);
  return c == nullptr ? -1 : ValueOf(m, *shape, *c);
}

int OpenNodes() {
  Model& m = TheModel();
  std::lock_guard lock(m.mutex);
  return static_cast<int>(m.open.size());
}

}  // namespace depthscope::v4l2model

// The interposed libc functions.
using namespace depthscope::v4l2model;

extern "C" {

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int open(const char* path, int flags,
                                                                     ...) {
  const int fd = Serving() ? OpenModel(path) : -2;
  if (fd != -2) return fd;
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  const OpenFn next = Next(&nextOpen, "open");
  return next(path, flags, mode);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int open64(const char* path, int flags,
                                                                       ...) {
  const int fd = Serving() ? OpenModel(path) : -2;
  if (fd != -2) return fd;
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  const OpenFn next = Next(&nextOpen64, "open64");
  return next(path, flags, mode);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int openat(int dir, const char* path,
                                                                       int flags, ...) {
  const int fd = Serving() ? OpenModel(path) : -2;
  if (fd != -2) return fd;
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  const OpenAtFn next = Next(&nextOpenAt, "openat");
  return next(dir, path, flags, mode);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int openat64(int dir, const char* path,
                                                                         int flags, ...) {
  const int fd = Serving() ? OpenModel(path) : -2;
  if (fd != -2) return fd;
  va_list args;
  va_start(args, flags);
  const auto mode = static_cast<mode_t>(va_arg(args, int));
  va_end(args);
  const OpenAtFn next = Next(&nextOpenAt64, "openat64");
  return next(dir, path, flags, mode);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int close(int fd) {
  if (!Serving()) return RealClose()(fd);
  Model& m = TheModel();
  std::unique_ptr<OpenNode> node;
  {
    std::unique_lock lock(m.mutex);
    auto it = m.open.find(fd);
    if (it != m.open.end()) {
      StopProducer(lock, m, *it->second);
      it = m.open.find(fd);
      node = std::move(it->second);
      m.open.erase(it);
      FreeBuffers(*node);
    }
  }
  return RealClose()(fd);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int ioctl(int fd, unsigned long request,
                                                                      ...) {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (Serving())
    if (OpenNode* node = NodeOf(fd)) return Serve(fd, *node, request, arg);
  const IoctlFn next = Next(&nextIoctl, "ioctl");
  return next(fd, request, arg);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) void* mmap(void* address, size_t length,
                                                                       int protection, int flags,
                                                                       int fd, off_t offset) {
  int memfd = -1;
  if (Serving()) {
    Model& m = TheModel();
    std::lock_guard lock(m.mutex);
    auto it = m.open.find(fd);
    if (it != m.open.end()) {
      if (it->second->lost) {
        errno = ENODEV;
        return MAP_FAILED;
      }
      memfd = it->second->memfd;
    }
  }
  return RealMmap()(address, length, protection, flags, memfd >= 0 ? memfd : fd, offset);
}

MODEL_UNINSTRUMENTED __attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t count,
                                                                     int timeout) {
  const PollFn next = Next(&nextPoll, "poll");
  if (!Serving()) return next(fds, count, timeout);
  auto markLost = [&] {
    int lost = 0;
    Model& m = TheModel();
    std::lock_guard lock(m.mutex);
    for (nfds_t i = 0; i < count; ++i) {
      auto it = m.open.find(fds[i].fd);
      if (it != m.open.end() && it->second->lost) {
        fds[i].revents = POLLERR;
        ++lost;
      }
    }
    return lost;
  };
  if (const int lost = markLost(); lost > 0) return lost;
  const int r = next(fds, count, timeout);
  if (r > 0) {
    if (const int lost = markLost(); lost > 0) return lost;
  }
  return r;
}

}  // extern "C"
