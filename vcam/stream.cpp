#include "vcam/stream.h"

#include <algorithm>

#include "provider_kit/frame_formats.h"
#include "provider_kit/frame_pace.h"
#include "runtime/capture_time.h"
#include "vcam/scene.h"
#include "vcam/vcam.h"

namespace depthscope::vcam {

VcamStream::VcamStream(StreamKind kind, std::shared_ptr<const Settings> settings,
                       std::shared_ptr<const ControlValues> controls, int32_t device)
    : settings_(std::move(settings)),
      controls_(std::move(controls)),
      device_(device),
      faults_(settings_->faults.For(kind)),
      // The first read is due at once, whatever the period.
      lastDue_(Clock::now() - kit::PaceDuration(kit::kMaxFramePeriodSeconds)) {}

void VcamStream::Start() {
  worker_ = std::thread([this] { Work(); });
}

void VcamStream::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
  worker_.join();
}

bool VcamStream::CutReadsShort() {
  // A read the worker has taken is being rendered and completes when the frame is done;
  // every queued one is waiting for its time, which the reader no longer wants.
  kit::ReadQueue cut;
  {
    std::lock_guard lock(mutex_);
    cut.TakeAll(queue_);
  }
  queueChanged_.notify_all();
  cut.CutShort();
  return true;
}

bool VcamStream::Scheduled(FaultKind kind, uint32_t read) const {
  return std::any_of(faults_.begin(), faults_.end(),
                     [&](const Fault& f) { return f.kind == kind && f.read == read; });
}

CamStatus VcamStream::BeginRead(kit::PendingRead& read) {
  std::unique_lock lock(mutex_);
  const uint32_t number = nextRead_++;
  const Clock::time_point now = Clock::now();
  if (lost_) {
    if (lossUnit_ == LossUnit::kReads && lossReadsLeft_ > 0) {
      --lossReadsLeft_;
      return kStatusDeviceLost;
    }
    if (lossUnit_ == LossUnit::kMilliseconds && now < lossEnds_) return kStatusDeviceLost;
    lost_ = false;
  }
  if (Scheduled(FaultKind::kReadFail, number)) return kStatusFailed;

  kit::LockFaults lockFaults;
  if (Scheduled(FaultKind::kLockFail, number)) lockFaults.lockStatus = kStatusFailed;
  lockFaults.nullPlane = Scheduled(FaultKind::kNullPlane, number);
  read.InjectLockFaults(lockFaults);

  kit::ReadTicket& ticket = read.Ticket();
  ticket.number = number;
  ticket.due = now;
  const double fps = settings_->framesPerSecond;
  if (fps > 0) ticket.due = std::max(now, lastDue_ + kit::PaceDuration(1.0 / fps));
  lastDue_ = ticket.due;
  queue_.PushBack(std::move(read));
  lock.unlock();
  queueChanged_.notify_all();
  return kStatusSuccess;
}

CamStatus VcamStream::CompletionStatus(uint32_t read, Clock::time_point now) {
  for (const Fault& f : faults_)
    if (f.kind == FaultKind::kEndOfStream && read >= f.read) ended_ = true;
  if (ended_) return kStatusNothingFurther;
  if (Scheduled(FaultKind::kReadError, read)) return kStatusFailed;
  for (const Fault& f : faults_) {
    if (f.kind != FaultKind::kDeviceLost || f.read != read) continue;
    lost_ = true;
    lossUnit_ = f.unit;
    lossReadsLeft_ = f.amount;
    lossEnds_ = now + std::chrono::milliseconds(f.amount);
    return kStatusDeviceLost;
  }
  // A read still in flight when the device went away.
  if (lost_ && (lossUnit_ == LossUnit::kReads ? lossReadsLeft_ > 0 : now < lossEnds_))
    return kStatusDeviceLost;
  return kStatusSuccess;
}

void VcamStream::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (queue_.Empty()) {
      if (stopping_) return;
      queueChanged_.wait(lock);
      continue;
    }
    // When stopping, reads still queued complete at once.
    const Clock::time_point due = queue_.FrontTicket().due;
    if (!stopping_ && Clock::now() < due) {
      queueChanged_.wait_until(lock, due);
      continue;
    }
    kit::PendingRead read = queue_.PopFront();
    const CamStatus status = CompletionStatus(read.Ticket().number, Clock::now());
    lock.unlock();
    if (status == kStatusSuccess) {
      Render(read, std::chrono::duration<double>(due.time_since_epoch()).count());
      // The moment the frame was due, which is what the scene shows, as the wall clock read
      // it: vcam stands for a camera whose frames are stamped by date.
      const auto dueOnWallClock =
          std::chrono::system_clock::now().time_since_epoch() -
          std::chrono::duration_cast<std::chrono::system_clock::duration>(Clock::now() - due);
      read.SetCaptureTime(
          CaptureTimeAt(std::chrono::system_clock::time_point(dueOnWallClock), kClockWall));
    }
    read.Complete(status);
    lock.lock();
  }
}

namespace {

// Without the projector no pattern comes back: no reading anywhere.
void ClearDepth(uint16_t* depth, size_t pitchBytes, uint32_t width, uint32_t height) {
  for (uint32_t v = 0; v < height; ++v)
    std::fill_n(reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(depth) + v * pitchBytes),
                width, uint16_t{0});
}

}  // namespace

void VcamStream::Render(const kit::PendingRead& read, double dueSeconds) {
  const kit::StreamProfile& p = read.Profile();
  const SceneMoment moment = DeviceMoment(device_, dueSeconds, settings_->staticScene);
  const double seconds = moment.seconds;
  const bool still = moment.staticScene;
  const FrameControls controls = FrameControlsOf(*controls_);
  const int32_t tilt = TiltRows(controls.tiltDegrees, p.width, p.height);
  if (kit::IsGreyFormat(p.format)) {
    RenderInfrared(read, seconds, still, controls);
  } else if (p.format == kFormatDepth) {
    auto* depth = reinterpret_cast<uint16_t*>(read.Frame());
    RenderSceneDepth(seconds, still, p.width, p.height, depth, p.pitch, tilt);
    if (!controls.projector) ClearDepth(depth, p.pitch, p.width, p.height);
  } else if (p.format == kFormatColorBgra) {
    RenderSceneColourBgra(seconds, still, p.width, p.height, read.Frame(), p.pitch, tilt);
    ExposeColourBgra(read.Frame(), p.pitch, p.width, p.height, controls.exposureMs, controls.gain);
  } else {
    // The camera delivers YUV: render, then keep only the YUV frame's information.
    const int32_t bgraPitch = kit::PackedPitch(kFormatColorBgra, p.width);
    const size_t scratchBytes =
        kit::ConversionScratchBytes(kFormatColorBgra, p.format, p.width, p.height);
    if (bgraScratch_.size() < static_cast<size_t>(bgraPitch) * p.height)
      bgraScratch_.resize(static_cast<size_t>(bgraPitch) * p.height);
    if (conversionScratch_.size() < scratchBytes) conversionScratch_.resize(scratchBytes);
    RenderSceneColourBgra(seconds, still, p.width, p.height, bgraScratch_.data(), bgraPitch, tilt);
    ExposeColourBgra(bgraScratch_.data(), bgraPitch, p.width, p.height, controls.exposureMs,
                     controls.gain);
    kit::ConvertFrame(kFormatColorBgra, bgraScratch_.data(), bgraPitch, p.format, read.Frame(),
                      p.pitch, p.width, p.height, conversionScratch_.data());
  }
}

void VcamStream::RenderInfrared(const kit::PendingRead& read, double seconds, bool still,
                                const FrameControls& controls) {
  const kit::StreamProfile& p = read.Profile();
  const int32_t tilt = TiltRows(controls.tiltDegrees, p.width, p.height);
  const size_t pixels = static_cast<size_t>(p.width) * p.height;
  if (bgraScratch_.size() < pixels * 4) bgraScratch_.resize(pixels * 4);
  if (depthScratch_.size() < pixels) depthScratch_.resize(pixels);
  RenderSceneDepth(seconds, still, p.width, p.height, depthScratch_.data(), size_t{p.width} * 2,
                   tilt);
  // The dots come back only from readings: none without the projector.
  if (!controls.projector) ClearDepth(depthScratch_.data(), size_t{p.width} * 2, p.width, p.height);
  RenderSceneColourBgra(seconds, still, p.width, p.height, bgraScratch_.data(), size_t{p.width} * 4,
                        tilt);
  if (p.format == kFormatIrGrey8) {
    ShadeSceneInfrared(depthScratch_.data(), size_t{p.width} * 2, bgraScratch_.data(),
                       size_t{p.width} * 4, p.width, p.height, read.Frame(), p.pitch);
    return;
  }
  // 16 bits: the same grey over the whole range (x 257), as the format says.
  if (greyScratch_.size() < pixels) greyScratch_.resize(pixels);
  ShadeSceneInfrared(depthScratch_.data(), size_t{p.width} * 2, bgraScratch_.data(),
                     size_t{p.width} * 4, p.width, p.height, greyScratch_.data(), p.width);
  for (uint32_t y = 0; y < p.height; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(read.Frame() + size_t{y} * p.pitch);
    for (uint32_t x = 0; x < p.width; ++x)
      row[x] = static_cast<uint16_t>(greyScratch_[size_t{y} * p.width + x] * 257);
  }
}

}  // namespace depthscope::vcam
