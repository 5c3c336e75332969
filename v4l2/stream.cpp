#include "v4l2/stream.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "v4l2/node_events.h"
#include "v4l2/node_ioctl.h"
#include "v4l2/node_tree.h"

namespace depthscope::v4l2 {

namespace {

// Buffers the driver fills in turn: one being copied, the rest queued.
constexpr uint32_t kBufferCount = 4;

// When the driver says the buffer's frame was taken: the host's monotonic clock for nearly every
// driver (uvcvideo among them), else a clock the driver does not name, taken as the device's.
CaptureTime BufferTime(const v4l2_buffer& buffer) {
  const bool monotonic =
      (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
  const int64_t micro = static_cast<int64_t>(buffer.timestamp.tv_sec) * 1000000 +
                        static_cast<int64_t>(buffer.timestamp.tv_usec);
  return CaptureTime{micro, monotonic ? kClockMonotonic : kClockDevice, 0};
}

// `path` opened as a capture node with streaming, or -1.
int OpenCaptureNode(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  v4l2_capability caps{};
  const uint32_t need = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
  if (Ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0 &&
      (((caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities) &
       need) == need) {
    return fd;
  }
  ::close(fd);
  return -1;
}

}  // namespace

CamStatus V4l2Stream::Open(std::string path, StreamModes modes,
                           std::unique_ptr<kit::StreamBackend>* out) {
  const int node = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (node < 0) return kStatusDeviceLost;
  const int wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake < 0) {
    ::close(node);
    return kStatusFailed;
  }
  // Watching from before any loss, so that no return goes unnoticed.
  out->reset(
      new V4l2Stream(std::move(path), std::move(modes), node, wake, NodeEvents::Watch(TreeRoot())));
  return kStatusSuccess;
}

V4l2Stream::V4l2Stream(std::string path, StreamModes modes, int node, int wake,
                       std::unique_ptr<NodeEvents> events)
    : path_(std::move(path)),
      modes_(std::move(modes)),
      wake_(wake),
      events_(std::move(events)),
      node_(node) {}

V4l2Stream::~V4l2Stream() {
  // Made but never started, Stop() was not called: the node is closed here.
  StopStreaming();
  if (node_ >= 0) ::close(node_);
  ::close(wake_);
}

void V4l2Stream::Start() {
  reader_ = std::thread([this] { Work(); });
}

void V4l2Stream::Wake() {
  const uint64_t one = 1;
  // Never blocks: the counter is far from full; a failed write leaves a wake-up pending anyway.
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

CamStatus V4l2Stream::BeginRead(kit::PendingRead& read) {
  std::unique_lock lock(mutex_);
  if (lost_) return kStatusDeviceLost;
  read.Ticket().number = read.ProfileIndex();
  queue_.PushBack(std::move(read));
  lock.unlock();
  Wake();
  return kStatusSuccess;
}

bool V4l2Stream::CutReadsShort() {
  kit::ReadQueue cut;
  {
    std::lock_guard lock(mutex_);
    cut.TakeAll(queue_);
  }
  Wake();
  cut.CutShort();
  return true;
}

void V4l2Stream::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  Wake();
  if (reader_.joinable()) reader_.join();
  StopStreaming();
  if (node_ >= 0) ::close(node_);
  node_ = -1;
}

bool V4l2Stream::RunMode(uint32_t index) {
  StopStreaming();
  const NodeMode& mode = modes_.modes[index];
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = mode.width;
  format.fmt.pix.height = mode.height;
  format.fmt.pix.pixelformat = mode.fourcc;
  format.fmt.pix.field = V4L2_FIELD_NONE;
  if (Ioctl(node_, VIDIOC_S_FMT, &format) < 0 || format.fmt.pix.pixelformat != mode.fourcc ||
      format.fmt.pix.width != mode.width || format.fmt.pix.height != mode.height) {
    return false;
  }
  bytesPerLine_ = format.fmt.pix.bytesperline;
  // The interval is a request: a driver that keeps its own still streams.
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe.numerator = mode.intervalNumerator;
  parm.parm.capture.timeperframe.denominator = mode.intervalDenominator;
  Ioctl(node_, VIDIOC_S_PARM, &parm);

  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(node_, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) return false;
  buffers_.resize(request.count);
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(node_, VIDIOC_QUERYBUF, &buffer) < 0) return false;
    void* address =
        ::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, node_, buffer.m.offset);
    if (address == MAP_FAILED) return false;
    buffers_[i] = {address, buffer.length};
    if (Ioctl(node_, VIDIOC_QBUF, &buffer) < 0) return false;
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(node_, VIDIOC_STREAMON, &type) < 0) return false;
  copier_.Prepare(mode);
  streaming_ = true;
  runningMode_ = index;
  return true;
}

void V4l2Stream::StopStreaming() {
  if (node_ < 0) return;
  if (streaming_) {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    Ioctl(node_, VIDIOC_STREAMOFF, &type);
    streaming_ = false;
  }
  for (const Mapping& m : buffers_)
    if (m.address != nullptr) ::munmap(m.address, m.length);
  if (!buffers_.empty()) {
    buffers_.clear();
    v4l2_requestbuffers none{};
    none.count = 0;
    none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    none.memory = V4L2_MEMORY_MMAP;
    Ioctl(node_, VIDIOC_REQBUFS, &none);
  }
}

bool V4l2Stream::WaitForFrame(bool withNode, bool* lost) {
  pollfd fds[2] = {{wake_, POLLIN, 0}, {node_, POLLIN, 0}};
  int r;
  do {
    r = ::poll(fds, withNode ? 2 : 1, -1);
  } while (r < 0 && errno == EINTR);
  if ((fds[0].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
  }
  if (!withNode) return false;
  if ((fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
    *lost = true;
    return false;
  }
  return (fds[1].revents & POLLIN) != 0;
}

void V4l2Stream::TakeFrame(bool* lost) {
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(node_, VIDIOC_DQBUF, &buffer) < 0) {
    if (errno == ENODEV) *lost = true;
    return;  // EAGAIN: nothing after all
  }
  const NodeMode& running = modes_.modes[runningMode_];
  const bool whole = (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 && buffer.index < buffers_.size();
  kit::PendingRead read;
  if (whole) {
    std::lock_guard lock(mutex_);
    // The front read is of the running mode (or its half): the loop restarts the node first.
    if (!queue_.Empty() && !stopping_ &&
        SameNodeMode(modes_.modes[queue_.FrontTicket().number], running)) {
      read = queue_.PopFront();
    }
  }
  if (read) {
    const Mapping& m = buffers_[buffer.index];
    const size_t used = std::min<size_t>(buffer.bytesused, m.length);
    const bool copied =
        copier_.Copy(modes_.modes[read.ProfileIndex()], static_cast<const uint8_t*>(m.address),
                     used, bytesPerLine_, read.Profile(), read.Frame());
    if (copied) {
      read.SetCaptureTime(BufferTime(buffer));
      read.Complete(kStatusSuccess);
    } else {
      // A short or undecodable frame: dropped, and the read waits for the next one.
      std::lock_guard lock(mutex_);
      kit::ReadQueue front;
      front.PushBack(std::move(read));
      while (!queue_.Empty()) front.PushBack(queue_.PopFront());
      queue_.TakeAll(front);
    }
  }
  if (Ioctl(node_, VIDIOC_QBUF, &buffer) < 0 && errno == ENODEV) *lost = true;
}

bool V4l2Stream::WaitForReturn() {
  pollfd fds[2] = {{wake_, POLLIN, 0}, {events_ ? events_->Descriptor() : -1, POLLIN, 0}};
  int r;
  do {
    r = ::poll(fds, events_ ? 2 : 1, -1);
  } while (r < 0 && errno == EINTR);
  if ((fds[0].revents & POLLIN) != 0) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
  }
  if (!events_ || (fds[1].revents & POLLIN) == 0) return false;
  const std::string name = path_.substr(path_.find_last_of('/') + 1);
  bool arrived = false;
  for (const std::string& seen : events_->Drain()) arrived = arrived || seen == name;
  if (!arrived) return false;
  node_ = OpenCaptureNode(path_);
  return node_ >= 0;
}

void V4l2Stream::CompleteHeld(std::unique_lock<std::mutex>& lock, CamStatus status) {
  while (!queue_.Empty()) {
    kit::PendingRead read = queue_.PopFront();
    lock.unlock();
    read.Complete(status);
    lock.lock();
  }
}

void V4l2Stream::Work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    bool lost = false;
    if (lost_) {
      CompleteHeld(lock, kStatusDeviceLost);
      lock.unlock();
      const bool back = WaitForReturn();
      lock.lock();
      // Found again: the next read start goes through.
      if (back) lost_ = false;
      continue;
    }
    if (queue_.Empty()) {
      lock.unlock();
      WaitForFrame(false, &lost);
      lock.lock();
      continue;
    }
    const uint32_t mode = queue_.FrontTicket().number;
    lock.unlock();
    if (!streaming_ || !SameNodeMode(modes_.modes[runningMode_], modes_.modes[mode])) {
      lost = !RunMode(mode);
    } else if (WaitForFrame(true, &lost)) {
      TakeFrame(&lost);
    }
    if (lost) {
      // The node is gone: given up, and every read refused until it arrives again.
      StopStreaming();
      ::close(node_);
      node_ = -1;
    }
    lock.lock();
    if (lost) lost_ = true;
  }
  CompleteHeld(lock, kStatusNothingFurther);
}

}  // namespace depthscope::v4l2
