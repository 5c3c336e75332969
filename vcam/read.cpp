#include "vcam/read.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

#include <cstring>

#include "vcam/scene.h"
#include "vcam/vcam.h"

namespace depthscope::vcam {

void FrameBuffer::Reserve(size_t bytes) {
  if (bytes <= capacity_) return;
  data_ = std::make_unique<uint8_t[]>(bytes);
  std::memset(data_.get(), 0xFF, bytes);
  capacity_ = bytes;
}

ReadRecord::ReadRecord() : image(*this), syncPoint(*this) {}

void ReadRecord::Start(const ReadParams& params, std::shared_ptr<CompletionSignal> signal,
                       std::shared_ptr<FramePool> pool) {
  params_ = params;
  signal_ = std::move(signal);
  pool_ = std::move(pool);
  status_ = 0;
  done_.store(false, std::memory_order_relaxed);
  locks_.store(0, std::memory_order_relaxed);
  {
    std::lock_guard lock(convertMutex_);
    converted_valid_ = false;
  }
  Prepare(params_.profile);
  holds_.store(3, std::memory_order_relaxed);
  image.refs.Start();
  syncPoint.refs.Start();
}

void ReadRecord::Prepare(const ProfileEntry& p) {
  own_.Reserve(static_cast<size_t>(p.pitch) * p.height);
  if (p.format == kVcamFormatColorYuy2) converted_.Reserve(size_t{p.width} * 4 * p.height);
}

void ReadRecord::Render(double seconds) {
  const ProfileEntry& p = params_.profile;
  if (p.format == kFormatDepth) {
    RenderSceneDepth(seconds, params_.staticScene, p.width, p.height,
                     reinterpret_cast<uint16_t*>(own_.data()), p.pitch);
  } else if (p.format == kFormatColorBgra) {
    RenderSceneColorBgra(seconds, params_.staticScene, p.width, p.height, own_.data(), p.pitch);
  } else {
    // The camera delivers YUV: render, then keep only the YUV frame's information. The BGRA
    // scratch is overwritten by the lock-time conversion.
    const int bgraPitch = static_cast<int>(p.width * 4);
    RenderSceneColorBgra(seconds, params_.staticScene, p.width, p.height, converted_.data(),
                         bgraPitch);
    libyuv::ARGBToYUY2(converted_.data(), bgraPitch, own_.data(), p.pitch,
                       static_cast<int>(p.width), static_cast<int>(p.height));
  }
}

void ReadRecord::Complete(CamStatus status) {
  {
    std::lock_guard lock(signal_->mutex);
    status_ = status;
    done_.store(true, std::memory_order_release);
  }
  signal_->changed.notify_all();
  DropHold();
}

void ReadRecord::DropHold() {
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  signal_.reset();
  // The pool may end with this reference, and the record with it: touch nothing after Put.
  std::shared_ptr<FramePool> pool = std::move(pool_);
  pool->Put(this);
}

void FramePool::Prepare(const ProfileEntry& profile) {
  std::lock_guard lock(mutex_);
  while (records_.size() < kPreparedRecords) {
    records_.push_back(std::make_unique<ReadRecord>());
    records_.back()->next = free_;
    free_ = records_.back().get();
  }
  for (ReadRecord* r = free_; r != nullptr; r = r->next) r->Prepare(profile);
}

ReadRecord* FramePool::Take() {
  std::lock_guard lock(mutex_);
  if (free_ == nullptr) {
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

void VcamImage::Release() {
  if (refs.Drop()) record_.DropHold();
}

CamStatus VcamImage::QueryImageInfo(ImageInfo* out) {
  if (out == nullptr) return kStatusNullArgument;
  const ProfileEntry& p = record_.params_.profile;
  *out = {p.width, p.height, p.format};
  return kStatusSuccess;
}

CamStatus VcamImage::LockImageData(int32_t access, int32_t, uint32_t format, ImagePlanes* planes) {
  if (planes == nullptr) return kStatusNullArgument;
  if (access != kAccessRead) return kStatusUnsupported;
  if (!record_.Done()) return kStatusNotComplete;
  if (record_.Status() < 0) return record_.Status();
  const ReadParams& params = record_.params_;
  const ProfileEntry& p = params.profile;
  if (params.lockFails) return kStatusFailed;

  ImagePlanes out{};
  if (format == 0 || format == p.format) {
    out.format = p.format;
    out.pitches[0] = p.pitch;
    out.planes[0] = record_.own_.data();
  } else if (format == kFormatColorBgra && p.format == kVcamFormatColorYuy2) {
    const int bgraPitch = static_cast<int>(p.width * 4);
    {
      std::lock_guard lock(record_.convertMutex_);
      if (!record_.converted_valid_) {
        libyuv::YUY2ToARGB(record_.own_.data(), p.pitch, record_.converted_.data(), bgraPitch,
                           static_cast<int>(p.width), static_cast<int>(p.height));
        record_.converted_valid_ = true;
      }
    }
    out.format = kFormatColorBgra;
    out.pitches[0] = bgraPitch;
    out.planes[0] = record_.converted_.data();
  } else {
    return kStatusUnsupported;
  }
  if (params.nullPlane) out.planes[0] = nullptr;
  record_.locks_.fetch_add(1, std::memory_order_relaxed);
  *planes = out;
  return kStatusSuccess;
}

CamStatus VcamImage::UnlockImageData(ImagePlanes* planes) {
  if (planes == nullptr) return kStatusNullArgument;
  int32_t locks = record_.locks_.load(std::memory_order_relaxed);
  do {
    if (locks == 0) return kStatusFailed;
  } while (!record_.locks_.compare_exchange_weak(locks, locks - 1, std::memory_order_relaxed));
  return kStatusSuccess;
}

void VcamSyncPoint::Release() {
  if (refs.Drop()) record_.DropHold();
}

namespace {

// Waits for all (index null) or any (index set) of the non-null points of `list`.
CamStatus WaitForPoints(int32_t count, CamScheduler::SyncPoint* const* list, int32_t* index,
                        int32_t timeout) {
  if (list == nullptr || count <= 0) return kStatusNullArgument;
  CompletionSignal* signal = nullptr;
  bool oneSession = true;
  for (int32_t i = 0; i < count; ++i) {
    if (list[i] == nullptr) continue;
    CompletionSignal* s = &static_cast<VcamSyncPoint*>(list[i])->Record().Signal();
    if (signal == nullptr) signal = s;
    oneSession = oneSession && s == signal;
  }
  if (signal == nullptr) return kStatusNullArgument;

  auto ready = [&] {
    bool all = true;
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == nullptr) continue;
      if (static_cast<VcamSyncPoint*>(list[i])->Record().Done()) {
        if (index != nullptr) {
          *index = i;
          return true;
        }
      } else {
        all = false;
      }
    }
    return index == nullptr && all;
  };

  const bool forever = timeout < 0;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout);
  std::unique_lock lock(signal->mutex);
  for (;;) {
    if (ready()) return kStatusSuccess;
    if (!forever && Clock::now() >= deadline) return kStatusNotComplete;
    if (!oneSession) {
      // Completions of other sessions do not wake this signal.
      signal->changed.wait_for(lock, std::chrono::milliseconds(1));
    } else if (forever) {
      signal->changed.wait(lock);
    } else {
      signal->changed.wait_until(lock, deadline);
    }
  }
}

}  // namespace

CamStatus VcamSyncPoint::Wait(int32_t timeout) {
  CamScheduler::SyncPoint* self = this;
  const CamStatus status = WaitForPoints(1, &self, nullptr, timeout);
  return status < 0 ? status : record_.Status();
}

CamStatus VcamSyncPoint::WaitMany(int32_t count, SyncPoint** list, int32_t, int32_t, int32_t* index,
                                  int32_t timeout) {
  return WaitForPoints(count, list, index, timeout);
}

}  // namespace depthscope::vcam
