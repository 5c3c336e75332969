#include "freenect/kinect_context.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>

#include "freenect/dump_index.h"
#include "provider_kit/half_size.h"

namespace depthscope::freenect {
namespace {

constexpr uint32_t kFullWidth = 640;
constexpr uint32_t kFullHeight = 480;
constexpr uint32_t kColourBytes = 3;
// How long a call into libfreenect waits for USB events, so that stopping is prompt.
constexpr long kEventTimeoutMicroseconds = 50'000;

// The depth mode to ask for among those the library lists: millimetres where offered (the
// device's own calibration applies), else raw 11-bit; at 640x480. is_valid 0 when neither.
freenect_frame_mode ChooseDepthMode() {
  freenect_frame_mode chosen{};
  for (int i = 0, n = freenect_get_depth_mode_count(); i < n; ++i) {
    const freenect_frame_mode mode = freenect_get_depth_mode(i);
    if (!mode.is_valid || mode.resolution != FREENECT_RESOLUTION_MEDIUM) continue;
    if (mode.depth_format == FREENECT_DEPTH_MM) return mode;
    if (mode.depth_format == FREENECT_DEPTH_11BIT) chosen = mode;
  }
  return chosen;
}

// Registered depth at 640x480; is_valid 0 when the library lists none.
freenect_frame_mode ChooseRegisteredMode() {
  for (int i = 0, n = freenect_get_depth_mode_count(); i < n; ++i) {
    const freenect_frame_mode mode = freenect_get_depth_mode(i);
    if (mode.is_valid && mode.resolution == FREENECT_RESOLUTION_MEDIUM &&
        mode.depth_format == FREENECT_DEPTH_REGISTERED) {
      return mode;
    }
  }
  return freenect_frame_mode{};
}

freenect_frame_mode ChooseColourMode() {
  for (int i = 0, n = freenect_get_video_mode_count(); i < n; ++i) {
    const freenect_frame_mode mode = freenect_get_video_mode(i);
    if (mode.is_valid && mode.resolution == FREENECT_RESOLUTION_MEDIUM &&
        mode.video_format == FREENECT_VIDEO_RGB) {
      return mode;
    }
  }
  return freenect_frame_mode{};
}

// The infrared mode: 10 bits where offered, else 8; at 640x488. is_valid 0 when neither.
freenect_frame_mode ChooseIrMode() {
  freenect_frame_mode chosen{};
  for (int i = 0, n = freenect_get_video_mode_count(); i < n; ++i) {
    const freenect_frame_mode mode = freenect_get_video_mode(i);
    if (!mode.is_valid || mode.resolution != FREENECT_RESOLUTION_MEDIUM) continue;
    if (mode.video_format == FREENECT_VIDEO_IR_10BIT) return mode;
    if (mode.video_format == FREENECT_VIDEO_IR_8BIT) chosen = mode;
  }
  return chosen;
}

// The Kinect's infrared camera is 8 rows taller than the others; the top 480 are given.
bool IsFullInfrared(const freenect_frame_mode& mode) {
  return mode.is_valid && mode.width == static_cast<int>(kFullWidth) &&
         mode.height >= static_cast<int>(kFullHeight);
}

bool IsFullSize(const freenect_frame_mode& mode) {
  return mode.is_valid && mode.width == static_cast<int>(kFullWidth) &&
         mode.height == static_cast<int>(kFullHeight);
}

// The stream types of the lines the replay stand-in plays: it stops at the first empty line.
std::vector<char> ReplayLineTypes() {
  std::vector<char> types;
  const char* folder = std::getenv("FAKENECT_PATH");
  std::string index;
  if (folder == nullptr || !ReadDumpIndex(folder, &index)) return types;
  for (std::string_view text = index; !text.empty();) {
    const std::string_view line = TakeDumpLine(&text);
    if (line.empty()) break;
    types.push_back(line[0]);
  }
  return types;
}

}  // namespace

std::shared_ptr<KinectContext> KinectContext::Shared() {
  // The one process-wide context, alive while a session, device or stream holds it.
  static std::mutex mutex;
  static std::weak_ptr<KinectContext> current;
  std::lock_guard lock(mutex);
  std::shared_ptr<KinectContext> context = current.lock();
  if (!context) {
    context = std::make_shared<KinectContext>();
    current = context;
  }
  return context;
}

KinectContext::KinectContext() : library_(ProbeFreenectLibrary()) {
  // The replay library exits the process at its first event without a dump to play.
  if (library_.replay && std::getenv("FAKENECT_PATH") == nullptr) return;
  if (freenect_init(&context_, nullptr) < 0) {
    context_ = nullptr;
    return;
  }
  // Nothing of libfreenect's reaches the viewer's console or diagnostics.
  freenect_set_log_level(context_, FREENECT_LOG_FATAL);
  // The motor too, for the tilt and the LED; libfreenect leaves it out where a model has none.
  freenect_select_subdevices(
      context_, static_cast<freenect_device_flags>(FREENECT_DEVICE_CAMERA | FREENECT_DEVICE_MOTOR));
  depthMode_ = ChooseDepthMode();
  registeredMode_ = ChooseRegisteredMode();
  colourMode_ = ChooseColourMode();
  irMode_ = ChooseIrMode();

  std::vector<std::string> serials;
  freenect_device_attributes* attributes = nullptr;
  if (library_.listDeviceAttributes != nullptr &&
      library_.listDeviceAttributes(context_, &attributes) >= 0) {
    for (const freenect_device_attributes* a = attributes; a != nullptr; a = a->next) {
      serials.emplace_back(a->camera_serial != nullptr ? a->camera_serial : "");
    }
    library_.freeDeviceAttributes(attributes);
  } else {
    serials.resize(static_cast<size_t>(std::max(freenect_num_devices(context_), 0)));
  }
  for (size_t i = 0; i < serials.size(); ++i) {
    auto device = std::make_unique<Device>();
    device->context = this;
    device->index = static_cast<int32_t>(i);
    device->serial = serials[i];
    devices_.push_back(std::move(device));
  }
  if (devices_.empty()) return;
  if (library_.replay) {
    replayLines_ = ReplayLineTypes();
    ended_ = replayLines_.empty();
  }
  eventThread_ = std::thread([this] { EventLoop(); });
}

KinectContext::~KinectContext() {
  if (eventThread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      quitting_ = true;
    }
    changed_.notify_all();
    eventThread_.join();
  }
  for (const std::unique_ptr<Device>& device : devices_) {
    if (device->handle == nullptr) continue;
    if (device->sinks[static_cast<size_t>(KinectStream::kDepth)].started)
      freenect_stop_depth(device->handle);
    if (device->sinks[static_cast<size_t>(KinectStream::kColour)].started ||
        device->sinks[static_cast<size_t>(KinectStream::kIr)].started)
      freenect_stop_video(device->handle);
    freenect_close_device(device->handle);
  }
  if (context_ != nullptr) freenect_shutdown(context_);
}

bool KinectContext::Offers(KinectStream stream) const {
  if (stream == KinectStream::kIr) return IsFullInfrared(irMode_);
  return IsFullSize(stream == KinectStream::kDepth ? depthMode_ : colourMode_);
}

bool KinectContext::OffersRegisteredDepth() const {
  return IsFullSize(registeredMode_);
}

const freenect_frame_mode& KinectContext::DepthModeOf(const Device& device) const {
  std::lock_guard lock(mutex_);
  return device.depthRegistered ? registeredMode_ : depthMode_;
}

void KinectContext::SetDepthRegistered(int32_t index, bool registered) {
  if (!OffersRegisteredDepth()) return;
  Device& device = *devices_[index];
  RunOnEventThread([&] {
    bool running = false;
    {
      std::lock_guard lock(mutex_);
      if (device.depthRegistered == registered) return;
      device.depthRegistered = registered;
      Sink& sink = device.sinks[static_cast<size_t>(KinectStream::kDepth)];
      sink.holdsFrame = false;  // the other mode's
      running = sink.started && !device.lost && device.handle != nullptr;
    }
    // The mode is set with the stream stopped; a lost device takes it when it is back.
    if (running) freenect_stop_depth(device.handle);
    if (device.handle != nullptr) freenect_set_depth_mode(device.handle, DepthModeOf(device));
    if (running) freenect_start_depth(device.handle);
  });
}

bool KinectContext::DepthRegistered(int32_t index) const {
  std::lock_guard lock(mutex_);
  return devices_[index]->depthRegistered;
}

void KinectContext::StartVideo(Device& device, KinectStream stream) {
  // Only a Kinect that offers infrared switches modes: the replay library aborts on any mode
  // but the one RGB mode it lists.
  if (Offers(KinectStream::kIr))
    freenect_set_video_mode(device.handle, stream == KinectStream::kIr ? irMode_ : colourMode_);
  freenect_start_video(device.handle);
}

void KinectContext::RunOnEventThread(const std::function<void()>& work) {
  std::unique_lock lock(mutex_);
  bool done = false;
  tasks_.emplace_back(&work, &done);
  changed_.notify_all();
  changed_.wait(lock, [&] { return done; });
}

CamStatus KinectContext::OpenDevice(int32_t index) {
  Device& device = *devices_[index];
  bool opened = false;
  RunOnEventThread([&] {
    {
      std::lock_guard lock(mutex_);
      if (device.open) {
        opened = true;
        return;
      }
    }
    if (!OpenHandle(device)) return;
    std::lock_guard lock(mutex_);
    device.open = true;
    opened = true;
  });
  return opened ? kStatusSuccess : kStatusDeviceLost;
}

CamStatus KinectContext::ClaimStream(int32_t index, KinectStream stream) {
  std::lock_guard lock(mutex_);
  Sink& sink = devices_[index]->sinks[static_cast<size_t>(stream)];
  if (sink.claimed) return kStatusFailed;
  // Colour and infrared share the video channel.
  if (stream != KinectStream::kDepth) {
    const KinectStream other =
        stream == KinectStream::kIr ? KinectStream::kColour : KinectStream::kIr;
    if (devices_[index]->sinks[static_cast<size_t>(other)].claimed) return kStatusFailed;
  }
  sink.claimed = true;
  return kStatusSuccess;
}

void KinectContext::StartStream(int32_t index, KinectStream stream) {
  Device& device = *devices_[index];
  RunOnEventThread([&] {
    bool lost = false;
    const freenect_frame_mode& mode = stream == KinectStream::kDepth ? DepthModeOf(device)
                                      : stream == KinectStream::kIr  ? irMode_
                                                                     : colourMode_;
    std::vector<uint8_t> kept(static_cast<size_t>(mode.bytes));
    {
      std::lock_guard lock(mutex_);
      Sink& sink = device.sinks[static_cast<size_t>(stream)];
      sink.kept = std::move(kept);
      sink.holdsFrame = false;
      sink.started = true;
      lost = device.lost;
    }
    // A lost device starts the stream when it is back.
    if (lost || device.handle == nullptr) return;
    if (stream == KinectStream::kDepth) {
      freenect_start_depth(device.handle);
    } else {
      StartVideo(device, stream);
    }
  });
}

void KinectContext::StopStream(int32_t index, KinectStream stream) {
  Device& device = *devices_[index];
  kit::ReadQueue waiting;
  RunOnEventThread([&] {
    bool wasStarted = false;
    bool wasRegistered = false;
    {
      std::lock_guard lock(mutex_);
      Sink& sink = device.sinks[static_cast<size_t>(stream)];
      wasStarted = sink.started;
      sink.started = false;
      sink.claimed = false;
      sink.holdsFrame = false;
      while (!sink.reads.Empty()) waiting.PushBack(sink.reads.PopFront());
      // The next user of the depth stream asks for registration itself.
      if (stream == KinectStream::kDepth) {
        wasRegistered = device.depthRegistered;
        device.depthRegistered = false;
      }
    }
    if (device.handle == nullptr) return;
    if (wasStarted && stream == KinectStream::kDepth) freenect_stop_depth(device.handle);
    if (wasRegistered) freenect_set_depth_mode(device.handle, depthMode_);
    if (wasStarted && stream != KinectStream::kDepth) freenect_stop_video(device.handle);
  });
  while (!waiting.Empty()) waiting.PopFront().Complete(kStatusNothingFurther);
}

CamStatus KinectContext::BeginRead(int32_t index, KinectStream stream, kit::PendingRead& read) {
  std::unique_lock lock(mutex_);
  Device& device = *devices_[index];
  if (device.lost) {
    reconnectWanted_ = true;
    lock.unlock();
    changed_.notify_all();
    return kStatusDeviceLost;
  }
  Sink& sink = device.sinks[static_cast<size_t>(stream)];
  if (!sink.holdsFrame && ended_) {
    lock.unlock();
    read.Complete(kStatusNothingFurther);
    return kStatusSuccess;
  }
  if (sink.holdsFrame) {
    // The event thread does not touch the kept frame while mutex_ is held.
    Fill(read, stream, device.depthRegistered, sink.kept.data());
    read.SetCaptureTime(sink.keptTime);
    sink.holdsFrame = false;
    lock.unlock();
    changed_.notify_all();
    read.Complete(kStatusSuccess);
    return kStatusSuccess;
  }
  sink.reads.PushBack(std::move(read));
  lock.unlock();
  changed_.notify_all();
  return kStatusSuccess;
}

bool KinectContext::ShouldProcessLocked() const {
  if (ended_) return false;
  bool streaming = false;
  for (const std::unique_ptr<Device>& device : devices_) {
    if (!device->open || device->lost) continue;
    for (const Sink& sink : device->sinks) streaming = streaming || sink.started;
  }
  if (!streaming) return false;
  if (!library_.replay) return true;
  // The stand-in's one device: a line of a started stream waits for a read of it.
  const char type = replayLines_[replayNext_];
  if (type != 'd' && type != 'r') return true;
  const Sink& sink =
      devices_.front()
          ->sinks[static_cast<size_t>(type == 'd' ? KinectStream::kDepth : KinectStream::kColour)];
  return !sink.started || !sink.reads.Empty();
}

int KinectContext::ProcessEvents() {
  if (library_.replay) return freenect_process_events(context_);
  timeval timeout{0, kEventTimeoutMicroseconds};
  return freenect_process_events_timeout(context_, &timeout);
}

void KinectContext::EventLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!tasks_.empty()) {
      const auto tasks = std::move(tasks_);
      tasks_.clear();
      lock.unlock();
      for (const auto& task : tasks) (*task.first)();
      lock.lock();
      for (const auto& task : tasks) *task.second = true;
      changed_.notify_all();
      continue;
    }
    if (quitting_) return;
    if (reconnectWanted_) {
      reconnectWanted_ = false;
      for (const std::unique_ptr<Device>& device : devices_) {
        if (!device->lost) continue;
        lock.unlock();
        Reconnect(*device);
        lock.lock();
      }
      continue;
    }
    if (!ShouldProcessLocked()) {
      changed_.wait(lock);
      continue;
    }
    lock.unlock();
    const int result = ProcessEvents();
    lock.lock();
    if (library_.replay) {
      if (++replayNext_ >= replayLines_.size()) {
        ended_ = true;
        FinishAll(lock, kStatusNothingFurther);
      }
    } else if (result < 0) {
      // Event processing fails when a Kinect is unplugged; which one, it does not say.
      for (const std::unique_ptr<Device>& device : devices_) device->lost = device->open;
      FinishAll(lock, kStatusDeviceLost);
    }
  }
}

void KinectContext::FinishAll(std::unique_lock<std::mutex>& lock, CamStatus status) {
  kit::ReadQueue finished;
  for (const std::unique_ptr<Device>& device : devices_) {
    for (Sink& sink : device->sinks) {
      while (!sink.reads.Empty()) finished.PushBack(sink.reads.PopFront());
    }
  }
  lock.unlock();
  while (!finished.Empty()) finished.PopFront().Complete(status);
  lock.lock();
}

bool KinectContext::OpenHandle(Device& device) {
  if (context_ == nullptr) return false;
  freenect_device* handle = nullptr;
  const int result = device.serial.empty() ? freenect_open_device(context_, &handle, device.index)
                                           : freenect_open_device_by_camera_serial(
                                                 context_, &handle, device.serial.c_str());
  if (result < 0 || handle == nullptr) return false;
  freenect_set_user(handle, &device);
  freenect_set_depth_callback(handle, &KinectContext::OnDepth);
  freenect_set_video_callback(handle, &KinectContext::OnVideo);
  // Only modes the library listed: the replay stand-in aborts on any other.
  if (Offers(KinectStream::kDepth)) freenect_set_depth_mode(handle, DepthModeOf(device));
  if (Offers(KinectStream::kColour)) freenect_set_video_mode(handle, colourMode_);
  std::optional<ZeroPlane> plane;
  if (library_.copyRegistration != nullptr) {
    freenect_registration registration = library_.copyRegistration(handle);
    const freenect_zero_plane_info& info = registration.zero_plane_info;
    plane = ZeroPlane{info.reference_distance, info.reference_pixel_size, info.dcmos_rcmos_dist};
    library_.destroyRegistration(&registration);
  }
  const bool motor = library_.enabledSubdevices == nullptr ||
                     (library_.enabledSubdevices(context_) & FREENECT_DEVICE_MOTOR) != 0;
  {
    std::lock_guard lock(mutex_);
    device.zeroPlane = plane;
    device.motor = motor;
  }
  device.handle = handle;
  return true;
}

bool KinectContext::HasMotor(int32_t device) const {
  std::lock_guard lock(mutex_);
  return devices_[device]->motor && library_.setTilt != nullptr && library_.setLed != nullptr;
}

CamStatus KinectContext::CallWithHandle(int32_t index,
                                        const std::function<int(freenect_device*)>& call) {
  Device& device = *devices_[index];
  CamStatus status = kStatusDeviceLost;
  RunOnEventThread([&] {
    {
      std::lock_guard lock(mutex_);
      if (device.lost || !device.open) return;
    }
    if (device.handle == nullptr) return;
    status = call(device.handle) < 0 ? kStatusFailed : kStatusSuccess;
  });
  return status;
}

CamStatus KinectContext::SetTilt(int32_t device, double degrees) {
  if (library_.setTilt == nullptr) return kStatusUnsupported;
  return CallWithHandle(device, [&](freenect_device* h) { return library_.setTilt(h, degrees); });
}

CamStatus KinectContext::SetLed(int32_t device, int led) {
  if (library_.setLed == nullptr) return kStatusUnsupported;
  return CallWithHandle(device, [&](freenect_device* h) {
    return library_.setLed(h, static_cast<freenect_led_options>(led));
  });
}

CamStatus KinectContext::SetFlag(int32_t device, freenect_flag flag, bool on) {
  if (library_.setFlag == nullptr) return kStatusUnsupported;
  return CallWithHandle(device, [&](freenect_device* h) {
    return library_.setFlag(h, flag, on ? FREENECT_ON : FREENECT_OFF);
  });
}

std::optional<ZeroPlane> KinectContext::ZeroPlaneOf(int32_t device) const {
  std::lock_guard lock(mutex_);
  return devices_[device]->zeroPlane;
}

void KinectContext::Reconnect(Device& device) {
  if (device.handle != nullptr) {
    freenect_close_device(device.handle);
    device.handle = nullptr;
  }
  if (!OpenHandle(device)) return;  // still away: the next read start looks again
  device.clock.Restart();
  std::lock_guard lock(mutex_);
  if (device.sinks[static_cast<size_t>(KinectStream::kDepth)].started)
    freenect_start_depth(device.handle);
  if (device.sinks[static_cast<size_t>(KinectStream::kColour)].started)
    StartVideo(device, KinectStream::kColour);
  if (device.sinks[static_cast<size_t>(KinectStream::kIr)].started)
    StartVideo(device, KinectStream::kIr);
  device.lost = false;
}

void KinectContext::OnDepth(freenect_device* handle, void* data, uint32_t timestamp) {
  auto* device = static_cast<Device*>(freenect_get_user(handle));
  device->context->Deliver(*device, KinectStream::kDepth, data, timestamp);
}

void KinectContext::OnVideo(freenect_device* handle, void* data, uint32_t timestamp) {
  auto* device = static_cast<Device*>(freenect_get_user(handle));
  bool infrared = false;
  {
    std::lock_guard lock(device->context->mutex_);
    infrared = device->sinks[static_cast<size_t>(KinectStream::kIr)].started;
  }
  device->context->Deliver(*device, infrared ? KinectStream::kIr : KinectStream::kColour, data,
                           timestamp);
}

void KinectContext::Deliver(Device& device, KinectStream stream, const void* data, uint32_t ticks) {
  const CaptureTime taken = device.clock.At(ticks);
  kit::PendingRead read;
  bool registered = false;
  {
    std::lock_guard lock(mutex_);
    Sink& sink = device.sinks[static_cast<size_t>(stream)];
    if (!sink.started) return;
    registered = device.depthRegistered;
    if (sink.reads.Empty()) {
      // Kept for the next read; a frame kept earlier and not read is replaced.
      std::memcpy(sink.kept.data(), data, sink.kept.size());
      sink.keptTime = taken;
      sink.holdsFrame = true;
      return;
    }
    read = sink.reads.PopFront();
  }
  Fill(read, stream, registered, data);
  read.SetCaptureTime(taken);
  read.Complete(kStatusSuccess);
}

void KinectContext::Fill(const kit::PendingRead& read, KinectStream stream, bool registered,
                         const void* data) const {
  const kit::StreamProfile& profile = read.Profile();
  const uint32_t step = profile.width == kFullWidth ? 1 : kit::kHalfStep;
  if (stream == KinectStream::kColour) {
    kit::SampleFrame(kFormatColorRgb24, static_cast<const uint8_t*>(data),
                     kFullWidth * kColourBytes, profile.width, profile.height, step, read.Frame(),
                     static_cast<size_t>(profile.pitch));
  } else if (stream == KinectStream::kIr) {
    kit::SampleFrame(profile.format, static_cast<const uint8_t*>(data),
                     static_cast<size_t>(kit::PackedPitch(profile.format, kFullWidth)),
                     profile.width, profile.height, step, read.Frame(),
                     static_cast<size_t>(profile.pitch));
    if (profile.format != kFormatIrGrey16) return;
    // 10 bits to the upper bits of 16, as the format says.
    constexpr uint32_t kShift = 6;
    for (uint32_t y = 0; y < profile.height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(read.Frame() + size_t{y} * profile.pitch);
      for (uint32_t x = 0; x < profile.width; ++x) row[x] = static_cast<uint16_t>(row[x] << kShift);
    }
  } else if (registered || DepthInMillimetres()) {
    kit::SampleFrame(kFormatDepth, static_cast<const uint8_t*>(data), kFullWidth * sizeof(uint16_t),
                     profile.width, profile.height, step, read.Frame(),
                     static_cast<size_t>(profile.pitch));
  } else {
    table_.Convert(static_cast<const uint8_t*>(data), kFullWidth * sizeof(uint16_t), profile.width,
                   profile.height, step, reinterpret_cast<uint16_t*>(read.Frame()),
                   static_cast<size_t>(profile.pitch));
  }
}

}  // namespace depthscope::freenect
