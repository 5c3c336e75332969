#include "vcam/stream.h"

#include <algorithm>

namespace depthscope::vcam {

VcamStream::VcamStream(StreamKind kind, std::shared_ptr<const Settings> settings,
                       std::shared_ptr<CompletionSignal> signal)
    : kind_(kind),
      settings_(std::move(settings)),
      signal_(std::move(signal)),
      faults_(settings_->faults.For(kind)),
      pool_(std::make_shared<FramePool>()),
      lastDue_(Clock::now() - std::chrono::hours(1)),
      worker_([this] { Work(); }) {
  pool_->Prepare(ProfilesFor(kind_)[profile_]);
  refs.Start();
}

VcamStream::~VcamStream() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queueChanged_.notify_all();
  worker_.join();
}

void* VcamStream::CastInterface(uint32_t id) {
  return id == kInterfaceVideoStream ? static_cast<CamCapture::VideoStream*>(this) : nullptr;
}

void VcamStream::Release() {
  if (refs.Drop()) delete this;
}

CamStatus VcamStream::QueryProfile(uint32_t index, VideoProfile* out) {
  if (out == nullptr) return kStatusNullArgument;
  const auto profiles = ProfilesFor(kind_);
  if (index == kCurrentProfile) {
    std::lock_guard lock(mutex_);
    index = static_cast<uint32_t>(profile_);
  }
  if (index >= profiles.size()) return kStatusNothingFurther;
  *out = VideoProfile{};
  out->width = profiles[index].width;
  out->height = profiles[index].height;
  out->format = profiles[index].format;
  out->frameRate = static_cast<float>(settings_->framesPerSecond);
  return kStatusSuccess;
}

CamStatus VcamStream::SetProfile(const VideoProfile* profile) {
  if (profile == nullptr) return kStatusNullArgument;
  const auto profiles = ProfilesFor(kind_);
  for (size_t i = 0; i < profiles.size(); ++i) {
    const ProfileEntry& p = profiles[i];
    if (p.width == profile->width && p.height == profile->height && p.format == profile->format) {
      pool_->Prepare(p);
      std::lock_guard lock(mutex_);
      profile_ = i;
      return kStatusSuccess;
    }
  }
  return kStatusUnsupported;
}

bool VcamStream::Scheduled(FaultKind kind, uint32_t read) const {
  return std::any_of(faults_.begin(), faults_.end(),
                     [&](const Fault& f) { return f.kind == kind && f.read == read; });
}

CamStatus VcamStream::ReadStreamAsync(CamImage** image, CamScheduler::SyncPoint** syncPoint) {
  if (image == nullptr || syncPoint == nullptr) return kStatusNullArgument;
  std::unique_lock lock(mutex_);
  const uint32_t read = nextRead_++;
  const Clock::time_point now = Clock::now();
  if (lost_) {
    if (lossUnit_ == LossUnit::kReads && lossReadsLeft_ > 0) {
      --lossReadsLeft_;
      return kStatusDeviceLost;
    }
    if (lossUnit_ == LossUnit::kMilliseconds && now < lossEnds_) return kStatusDeviceLost;
    lost_ = false;
  }
  if (Scheduled(FaultKind::kReadFail, read)) return kStatusFailed;

  ReadParams params;
  params.profile = ProfilesFor(kind_)[profile_];
  params.kind = kind_;
  params.staticScene = settings_->staticScene;
  params.lockFails = Scheduled(FaultKind::kLockFail, read);
  params.nullPlane = Scheduled(FaultKind::kNullPlane, read);

  ReadRecord* record = pool_->Take();
  record->Start(params, signal_, pool_);
  record->readNumber = read;
  const double fps = settings_->framesPerSecond;
  record->due = now;
  if (fps > 0) {
    const auto period =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
    record->due = std::max(now, lastDue_ + period);
  }
  lastDue_ = record->due;
  if (queueTail_ != nullptr) {
    queueTail_->next = record;
  } else {
    queueHead_ = record;
  }
  queueTail_ = record;
  lock.unlock();
  queueChanged_.notify_all();

  *image = &record->image;
  *syncPoint = &record->syncPoint;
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
    if (queueHead_ == nullptr) {
      if (stopping_) return;
      queueChanged_.wait(lock);
      continue;
    }
    // When stopping, reads still queued complete at once.
    if (!stopping_ && Clock::now() < queueHead_->due) {
      queueChanged_.wait_until(lock, queueHead_->due);
      continue;
    }
    ReadRecord* record = queueHead_;
    queueHead_ = record->next;
    if (queueHead_ == nullptr) queueTail_ = nullptr;
    record->next = nullptr;
    const CamStatus status = CompletionStatus(record->readNumber, Clock::now());
    lock.unlock();
    if (status == kStatusSuccess)
      record->Render(std::chrono::duration<double>(record->due.time_since_epoch()).count());
    record->Complete(status);
    lock.lock();
  }
}

}  // namespace depthscope::vcam
