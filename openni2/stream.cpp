#include "openni2/stream.h"

#include <chrono>
#include <cstring>

namespace depthscope::openni2 {

namespace {

// How long the reader waits for a frame before it looks at its state again.
constexpr int kFrameWaitMs = 100;

// How long a stop waits for the file player to tell the end of a recording read to its end.
constexpr std::chrono::milliseconds kPlayerEndWait{500};

const char* KindOf(OniSensorType sensor) {
  if (sensor == ONI_SENSOR_IR) return "infrared";
  return sensor == ONI_SENSOR_DEPTH ? "depth" : "colour";
}

}  // namespace

CamStatus OpenNiStream::Open(std::shared_ptr<OpenNiRuntime> runtime, DeviceAddress address,
                             StreamModes modes,
                             std::shared_ptr<const DepthRegistration> registration,
                             std::unique_ptr<kit::StreamBackend>* out) {
  std::unique_ptr<OpenNiStream> stream(new OpenNiStream(std::move(runtime), std::move(address),
                                                        std::move(modes), std::move(registration)));
  // Listening from before the device is opened, so that no unplugging goes unnoticed.
  OniDeviceCallbacks callbacks{&OnConnected, &OnDisconnected, &OnStateChanged};
  oniRegisterDeviceCallbacks(&callbacks, stream.get(), &stream->callbacks_);
  if (stream->OpenHandles() != ONI_STATUS_OK) {
    stream->CloseHandles();
    return kStatusDeviceLost;
  }
  *out = std::move(stream);
  return kStatusSuccess;
}

OpenNiStream::OpenNiStream(std::shared_ptr<OpenNiRuntime> runtime, DeviceAddress address,
                           StreamModes modes, std::shared_ptr<const DepthRegistration> registration)
    : runtime_(std::move(runtime)),
      address_(std::move(address)),
      modes_(std::move(modes)),
      registration_(std::move(registration)) {}

std::optional<StreamCalibration> OpenNiStream::ChangedCalibration(uint32_t index) const {
  if (!registration_ || !registration_->wanted.load() ||
      index >= registration_->calibrations.size()) {
    return std::nullopt;
  }
  return registration_->calibrations[index];
}

OpenNiStream::~OpenNiStream() {
  // Made but never started: Stop() was not called.
  if (callbacks_ != nullptr) oniUnregisterDeviceCallbacks(callbacks_);
  CloseHandles();
}

void OpenNiStream::Start() {
  reader_ = std::thread([this] { Work(); });
}

CamStatus OpenNiStream::BeginRead(kit::PendingRead& read) {
  std::unique_lock lock(mutex_);
  if (lost_) return kStatusDeviceLost;
  if (ended_) {
    lock.unlock();
    read.Complete(kStatusNothingFurther);
    return kStatusSuccess;
  }
  read.Ticket().number = read.ProfileIndex();
  queue_.PushBack(std::move(read));
  lock.unlock();
  changed_.notify_all();
  return kStatusSuccess;
}

void OpenNiStream::Stop() {
  {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    // A recording read to its last frame: OpenNI2's file player tells the end of the file
    // right after, and the handles are then closed in the order safe at the end (CloseHandles).
    // Waited for here, while the event can still come, and briefly.
    if (address_.recording && ended_)
      changed_.wait_for(lock, kPlayerEndWait, [this] { return playerAtEnd_; });
  }
  changed_.notify_all();
  // After this no event reaches the stream.
  if (callbacks_ != nullptr) {
    oniUnregisterDeviceCallbacks(callbacks_);
    callbacks_ = nullptr;
  }
  if (reader_.joinable()) reader_.join();
  CloseHandles();
}

void OpenNiStream::OnConnected(const OniDeviceInfo* info, void* self) {
  auto* stream = static_cast<OpenNiStream*>(self);
  if (info == nullptr || stream->address_.uri != info->uri) return;
  {
    std::lock_guard lock(stream->mutex_);
    stream->pluggedAgain_ = true;
  }
  stream->changed_.notify_all();
}

void OpenNiStream::OnDisconnected(const OniDeviceInfo* info, void* self) {
  auto* stream = static_cast<OpenNiStream*>(self);
  if (info == nullptr || stream->address_.uri != info->uri) return;
  {
    std::lock_guard lock(stream->mutex_);
    stream->lost_ = true;
    stream->pluggedAgain_ = false;
  }
  stream->changed_.notify_all();
}

void OpenNiStream::OnStateChanged(const OniDeviceInfo* info, OniDeviceState state, void* self) {
  auto* stream = static_cast<OpenNiStream*>(self);
  if (info == nullptr || state != ONI_DEVICE_STATE_EOF || stream->address_.uri != info->uri) return;
  {
    std::lock_guard lock(stream->mutex_);
    stream->ended_ = true;
    stream->playerAtEnd_ = true;
  }
  stream->changed_.notify_all();
}

OniStatus OpenNiStream::OpenHandles() {
  OniStatus status = oniDeviceOpen(address_.uri.c_str(), &device_);
  if (status != ONI_STATUS_OK) {
    device_ = nullptr;
    return status;
  }
  if (address_.recording) {
    // Speed 0 drops most frames and manual speed blocks with two streams: real time only. It
    // is OpenNI2's default, and setting it anyway makes closing a stream never started wait
    // 3 s in OpenNI2's file player.
    float speed = 0.0f;
    int size = sizeof speed;
    if (oniDeviceGetProperty(device_, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &speed, &size) !=
            ONI_STATUS_OK ||
        speed != 1.0f) {
      speed = 1.0f;
      oniDeviceSetProperty(device_, ONI_DEVICE_PROPERTY_PLAYBACK_SPEED, &speed, sizeof speed);
    }
    const OniBool repeat = FALSE;
    oniDeviceSetProperty(device_, ONI_DEVICE_PROPERTY_PLAYBACK_REPEAT_ENABLED, &repeat,
                         sizeof repeat);
  }
  status = oniDeviceCreateStream(device_, modes_.sensor, &stream_);
  if (status != ONI_STATUS_OK) {
    stream_ = nullptr;
    return status;
  }
  if (modes_.sensor == ONI_SENSOR_IR) {
    int maxValue = 0;
    int size = sizeof maxValue;
    if (oniStreamGetProperty(stream_, ONI_STREAM_PROPERTY_MAX_VALUE, &maxValue, &size) ==
        ONI_STATUS_OK) {
      greyShift_ = GreyShiftFor(maxValue);
    }
  }
  if (address_.recording) {
    int count = 0;
    int size = sizeof count;
    if (oniStreamGetProperty(stream_, ONI_STREAM_PROPERTY_NUMBER_OF_FRAMES, &count, &size) ==
        ONI_STATUS_OK) {
      frameCount_ = count;
    }
  }
  return ONI_STATUS_OK;
}

void OpenNiStream::CloseHandles() {
  bool playerAtEnd;
  {
    std::lock_guard lock(mutex_);
    playerAtEnd = playerAtEnd_;
  }
  if (stream_ != nullptr && running_) oniStreamStop(stream_);
  running_ = false;
  // OpenNI2's file player walks its streams without a lock, and at the end of the file does
  // nothing else: a stream destroyed under it can be read after it is freed (a rare crash).
  // Closed first, the last handle of the file stops that thread, and the stream is then
  // destroyed without the driver (which keeps a few kB of it). Before the end, the player may
  // be delivering a frame, and closing under it crashes or hangs the file player: there the
  // stream goes first.
  if (playerAtEnd) CloseDevice();
  if (stream_ != nullptr) {
    oniStreamDestroy(stream_);
    stream_ = nullptr;
  }
  CloseDevice();
}

void OpenNiStream::CloseDevice() {
  if (device_ == nullptr) return;
  oniDeviceClose(device_);
  device_ = nullptr;
}

bool OpenNiStream::RunMode(uint32_t index) {
  if (stream_ == nullptr) return false;
  if (running_) {
    oniStreamStop(stream_);
    running_ = false;
  }
  const OniVideoMode& mode = modes_.modes[index].mode;
  OniStatus status = ONI_STATUS_OK;
  // A recording plays in the one mode it has: setting it is refused, and needed by nobody.
  if (!address_.recording) {
    status = oniStreamSetProperty(stream_, ONI_STREAM_PROPERTY_VIDEO_MODE, &mode, sizeof mode);
  }
  // Asked for before the streams start; a device that lost it on being plugged again has it
  // back here too.
  if (status == ONI_STATUS_OK && registration_ && registration_->wanted.load()) {
    const OniImageRegistrationMode registered = ONI_IMAGE_REGISTRATION_DEPTH_TO_COLOR;
    status = oniDeviceSetProperty(device_, ONI_DEVICE_PROPERTY_IMAGE_REGISTRATION, &registered,
                                  sizeof registered);
  }
  if (status == ONI_STATUS_OK) status = oniStreamStart(stream_);
  if (status != ONI_STATUS_OK) {
    if (!startFailureTold_) {
      startFailureTold_ = true;
      std::fprintf(address_.diagnostics,
                   "depthscope: OpenNI2 device %s: cannot start the %s stream: %s\n",
                   address_.name.c_str(), KindOf(modes_.sensor),
                   OpenNiReason("the device does not answer").c_str());
    }
    return false;
  }
  running_ = true;
  runningMode_ = index;
  return true;
}

void OpenNiStream::CompleteHeld(std::unique_lock<std::mutex>& lock, CamStatus status) {
  while (!queue_.Empty()) {
    kit::PendingRead read = queue_.PopFront();
    lock.unlock();
    read.Complete(status);
    lock.lock();
  }
}

bool OpenNiStream::HasWork() const {
  if (stopping_ || !queue_.Empty()) return true;
  // Lost: the handles to give up, or the device to open again.
  return lost_ && (device_ != nullptr || pluggedAgain_);
}

void OpenNiStream::WaitForWork(std::unique_lock<std::mutex>& lock) {
  // CompleteHeld lets go of the lock: a stop or an event may have come and gone in between,
  // its notification with it, so the state itself is what the wait looks at.
  changed_.wait(lock, [this] { return HasWork(); });
}

void OpenNiStream::Work() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (lost_) {
      CompleteHeld(lock, kStatusDeviceLost);
      if (device_ != nullptr) {
        lock.unlock();
        CloseHandles();
        lock.lock();
      } else if (pluggedAgain_) {
        pluggedAgain_ = false;
        lock.unlock();
        const bool open = OpenHandles() == ONI_STATUS_OK;
        if (!open) CloseHandles();
        lock.lock();
        // Found again: the next read start goes through.
        if (open) lost_ = false;
      } else {
        WaitForWork(lock);
      }
      continue;
    }
    if (ended_) {
      CompleteHeld(lock, kStatusNothingFurther);
      WaitForWork(lock);
      continue;
    }
    if (queue_.Empty()) {
      WaitForWork(lock);
      continue;
    }
    const uint32_t mode = queue_.FrontTicket().number;
    lock.unlock();
    // Profiles of one mode (a mode and its half) share the running stream.
    if (!running_ || std::memcmp(&modes_.modes[runningMode_].mode, &modes_.modes[mode].mode,
                                 sizeof(OniVideoMode)) != 0) {
      const bool started = RunMode(mode);
      lock.lock();
      if (!started) lost_ = true;
      continue;
    }
    int ready = -1;
    OniFrame* frame = nullptr;
    if (oniWaitForAnyStream(&stream_, 1, &ready, kFrameWaitMs) != ONI_STATUS_OK ||
        oniStreamReadFrame(stream_, &frame) != ONI_STATUS_OK) {
      lock.lock();
      continue;
    }
    lock.lock();
    if (queue_.Empty() || lost_ || stopping_) {
      oniFrameRelease(frame);
      continue;
    }
    kit::PendingRead read = queue_.PopFront();
    lock.unlock();
    const bool copied =
        CopyFrame(*frame, modes_.modes[mode], read.Profile(), read.Frame(), greyShift_);
    const int index = frame->frameIndex;
    // OpenNI2 stamps frames in microseconds of the device's clock (a recording's, played).
    read.SetCaptureTime(CaptureTime{static_cast<int64_t>(frame->timestamp), kClockDevice, 0});
    oniFrameRelease(frame);
    read.Complete(copied ? kStatusSuccess : kStatusFailed);
    lock.lock();
    if (address_.recording && frameCount_ > 0 && index >= frameCount_) ended_ = true;
  }
  CompleteHeld(lock, kStatusNothingFurther);
}

}  // namespace depthscope::openni2
