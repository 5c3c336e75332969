#include "provider_kit/read_record.h"

#include <algorithm>
#include <cstring>

#include "provider_kit/sync_wait.h"

namespace depthscope::kit {

// Growing discards the old block, so pointers taken from data() before it are dead; a smaller
// request keeps the larger block.
bool FrameBuffer::Reserve(size_t bytes) {
  if (bytes <= capacity_) return false;
  data_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  capacity_ = bytes;
  return true;
}

ReadRecord::ReadRecord() : image(*this), captureTime(*this), syncPoint(*this) {}

void ReadRecord::Start(const StreamProfile& profile, uint32_t profileIndex,
                       std::shared_ptr<CompletionSignal> signal, std::shared_ptr<FramePool> pool) {
  profile_ = profile;
  profileIndex_ = profileIndex;
  signal_ = std::move(signal);
  pool_ = std::move(pool);
  ticket = ReadTicket{};
  faults = LockFaults{};
  status_ = 0;
  captureTime_ = CaptureTime{};
  hasCaptureTime_ = false;
  done_.store(false, std::memory_order_relaxed);
  locks_.store(0, std::memory_order_relaxed);
  {
    std::lock_guard lock(convertMutex_);
    convertedValid_.fill(false);
  }
  Prepare(profile_);
  holds_.store(3, std::memory_order_relaxed);
  image.refs.Start();
  syncPoint.refs.Start();
}

void ReadRecord::Prepare(const StreamProfile& p) {
  const bool grew = own_.Reserve(static_cast<size_t>(p.pitch) * p.height);
  if (grew || p.width != padded_.width || p.height != padded_.height || p.pitch != padded_.pitch ||
      p.format != padded_.format) {
    // Back ends write the packed part of each row (all of it for a format the kit does not
    // know); the rest is set once per layout.
    const size_t packed = std::min<size_t>(PackedPitch(p.format, p.width), p.pitch);
    for (uint32_t y = 0; y < p.height; ++y)
      std::memset(own_.data() + size_t{y} * p.pitch + packed, 0xFF, p.pitch - packed);
    padded_ = p;
  }
  // The viewer's lock: colour and infrared as BGRA, made ready so that it allocates nothing.
  const bool colourToBgra = ImageTypeOf(p.format) == kImageTypeColor &&
                            p.format != kFormatColorBgra &&
                            ConvertibleSlot(p.format) < kConvertibleCount;
  if (colourToBgra || IsGreyFormat(p.format)) {
    converted_[ConvertibleSlot(kFormatColorBgra)].Reserve(
        static_cast<size_t>(PackedPitch(kFormatColorBgra, p.width)) * p.height);
  }
  if (IsGreyFormat(p.format)) {
    scratch_.Reserve(ConversionScratchBytes(p.format, kFormatColorBgra, p.width, p.height));
  }
}

void ReadRecord::Complete(CamStatus status) {
  {
    // Publishing under the signal's mutex means a waiter that tests Done() under it cannot miss
    // the wake before it sleeps.
    std::lock_guard lock(signal_->mutex);
    status_ = status;
    done_.store(true, std::memory_order_release);
  }
  signal_->changed.notify_all();
  // Must come last: the producer's hold keeps signal_ alive through the notify, and afterwards the
  // record may already serve another read.
  DropHold();
}

void ReadRecord::DropHold() {
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  signal_.reset();
  // The pool may end with this reference, and the record with it: touch nothing after Put.
  std::shared_ptr<FramePool> pool = std::move(pool_);
  pool->Put(this);
}

void FramePool::Prepare(const StreamProfile& profile) {
  std::lock_guard lock(mutex_);
  while (records_.size() < kPreparedRecords) {
    records_.push_back(std::make_unique<ReadRecord>());
    records_.back()->next = free_;
    free_ = records_.back().get();
  }
  // Records in use are skipped; Start sizes them when they are next taken.
  for (ReadRecord* r = free_; r != nullptr; r = r->next) r->Prepare(profile);
}

ReadRecord* FramePool::Take() {
  std::lock_guard lock(mutex_);
  if (free_ == nullptr) {
    // A new record stays off the free list until its first Put.
    records_.push_back(std::make_unique<ReadRecord>());
    return records_.back().get();
  }
  ReadRecord* record = free_;
  free_ = record->next;
  record->next = nullptr;
  return record;
}

void FramePool::Put(ReadRecord* record) {
  std::lock_guard lock(mutex_);
  record->next = free_;
  free_ = record;
}

size_t FramePool::Size() {
  std::lock_guard lock(mutex_);
  return records_.size();
}

void KitImage::Release() {
  if (refs.Drop()) record_.DropHold();
}

void* KitImage::CastInterface(uint32_t id) {
  return id == kInterfaceCaptureTime ? static_cast<CamCaptureTime*>(&record_.captureTime) : nullptr;
}

CamStatus KitCaptureTime::QueryCaptureTime(CaptureTime* out) {
  if (out == nullptr) return kStatusNullArgument;
  if (!record_.Done()) return kStatusNotComplete;
  if (record_.Status() < 0) return record_.Status();
  if (!record_.hasCaptureTime_) return kStatusUnsupported;
  *out = record_.captureTime_;
  return kStatusSuccess;
}

CamStatus KitImage::QueryImageInfo(ImageInfo* out) {
  if (out == nullptr) return kStatusNullArgument;
  const StreamProfile& p = record_.profile_;
  *out = {p.width, p.height, p.format};
  return kStatusSuccess;
}

CamStatus KitImage::LockImageData(int32_t access, int32_t, uint32_t format, ImagePlanes* planes) {
  if (planes == nullptr) return kStatusNullArgument;
  if (access != kAccessRead) return kStatusUnsupported;
  // Has to precede the reads of status and frame, which the producer may still be writing.
  if (!record_.Done()) return kStatusNotComplete;
  if (record_.Status() < 0) return record_.Status();
  if (record_.faults.lockStatus < 0) return record_.faults.lockStatus;
  const StreamProfile& p = record_.profile_;

  ImagePlanes out{};
  if (format == 0 || format == p.format) {
    out.format = p.format;
    out.pitches[0] = p.pitch;
    out.planes[0] = record_.own_.data();
  } else if (CanConvert(p.format, format)) {
    const size_t slot = ConvertibleSlot(format);
    const int32_t pitch = PackedPitch(format, p.width);
    FrameBuffer& converted = record_.converted_[slot];
    {
      // One mutex covers all slots because they share scratch_; a second lock for the same format
      // waits, then reuses the result.
      std::lock_guard lock(record_.convertMutex_);
      if (!record_.convertedValid_[slot]) {
        converted.Reserve(static_cast<size_t>(pitch) * p.height);
        uint8_t* scratch = nullptr;
        if (const size_t bytes = ConversionScratchBytes(p.format, format, p.width, p.height)) {
          record_.scratch_.Reserve(bytes);
          scratch = record_.scratch_.data();
        }
        ConvertFrame(p.format, record_.own_.data(), p.pitch, format, converted.data(), pitch,
                     p.width, p.height, scratch);
        record_.convertedValid_[slot] = true;
      }
    }
    out.format = format;
    out.pitches[0] = pitch;
    // Still valid outside the mutex: within one read a slot is reserved once, before its flag is
    // set.
    out.planes[0] = converted.data();
  } else {
    return kStatusUnsupported;
  }
  if (record_.faults.nullPlane) out.planes[0] = nullptr;
  record_.locks_.fetch_add(1, std::memory_order_relaxed);
  *planes = out;
  return kStatusSuccess;
}

CamStatus KitImage::UnlockImageData(ImagePlanes* planes) {
  if (planes == nullptr) return kStatusNullArgument;
  int32_t locks = record_.locks_.load(std::memory_order_relaxed);
  // A failed exchange reloads `locks`, so the count cannot pass below zero: after two locks, a
  // third unlock fails.
  do {
    if (locks == 0) return kStatusFailed;
  } while (!record_.locks_.compare_exchange_weak(locks, locks - 1, std::memory_order_relaxed));
  return kStatusSuccess;
}

void* KitSyncPoint::CastInterface(uint32_t id) {
  return id == kInterfaceKitSyncPoint ? static_cast<CamScheduler::SyncPoint*>(this) : nullptr;
}

void KitSyncPoint::Release() {
  if (refs.Drop()) record_.DropHold();
}

CamStatus KitSyncPoint::Wait(int32_t timeout) {
  CamScheduler::SyncPoint* self = this;
  const CamStatus status = WaitForPoints(1, &self, nullptr, timeout);
  // A failed wait returns its own status, since the read may not be complete; WaitMany never
  // reports a read's status.
  return status < 0 ? status : record_.Status();
}

CamStatus KitSyncPoint::WaitMany(int32_t count, SyncPoint** list, int32_t, int32_t, int32_t* index,
                                 int32_t timeout) {
  return WaitForPoints(count, list, index, timeout);
}

}  // namespace depthscope::kit
