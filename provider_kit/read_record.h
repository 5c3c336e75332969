// One read of a stream: the image and the sync point it hands out, and the frame buffers they
// share. Records are pooled per stream, so that reading allocates nothing once running.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "provider_kit/frame_formats.h"
#include "provider_kit/live_objects.h"
#include "provider_kit/stream_profile.h"
#include "runtime/cam_interfaces.h"

namespace depthscope::kit {

using Clock = std::chrono::steady_clock;

// Wakes the waiters on the sync points of one session (or one capture module made without a
// session). Shared by everything made from it; producers notify it when a read completes.
struct CompletionSignal {
  std::mutex mutex;
  std::condition_variable changed;
};

// Answered by the kit's sync points only (with the point itself), so that WaitMany can tell
// its own points from those of other runtimes.
inline constexpr uint32_t kInterfaceKitSyncPoint = 0x4B495453u;

class ReadRecord;
class FramePool;

class KitImage final : public CamImage {
 public:
  explicit KitImage(ReadRecord& record) : record_(record) {}
  // kInterfaceCaptureTime: the record's capture time view; nothing else.
  void* CastInterface(uint32_t id) override;
  void Release() override;
  // 0 and the read's width, height and format (known from the start of the read); -101.
  CamStatus QueryImageInfo(ImageInfo* out) override;
  // -101 without `planes`; -102 for an access other than read or a format it cannot give;
  // -303 before the read completed; the read's status after a failed read; the injected
  // lock status. Converts at the first lock of a frame that asks for another format.
  CamStatus LockImageData(int32_t access, int32_t option, uint32_t format,
                          ImagePlanes* planes) override;
  // -101 without `planes`; kStatusFailed when the image is not locked.
  CamStatus UnlockImageData(ImagePlanes* planes) override;

  RefCount refs;

 private:
  friend class ReadRecord;
  ReadRecord& record_;
};

// An image seen as CamCaptureTime: part of its record, never released on its own.
class KitCaptureTime final : public CamCaptureTime {
 public:
  explicit KitCaptureTime(ReadRecord& record) : record_(record) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceCaptureTime ? static_cast<CamCaptureTime*>(this) : nullptr;
  }
  void Release() override {}
  // -101 without `out`; -303 before the read completed; the read's status after a failed
  // read; -102 when the back end gave no time (PendingRead::SetCaptureTime).
  CamStatus QueryCaptureTime(CaptureTime* out) override;

 private:
  ReadRecord& record_;
};

class KitSyncPoint final : public CamScheduler::SyncPoint {
 public:
  explicit KitSyncPoint(ReadRecord& record) : record_(record) {}
  void* CastInterface(uint32_t id) override;
  void Release() override;
  // Blocks the caller up to `timeout` ms (negative: no limit) for the read's completion.
  CamStatus Wait(int32_t timeout) override;
  // Blocks the caller up to `timeout` ms (negative: no limit). -101 when `list` holds no
  // point. Points of several sessions or runtimes are waited for by polling every millisecond.
  CamStatus WaitMany(int32_t count, SyncPoint** list, int32_t reserved1, int32_t reserved2,
                     int32_t* index, int32_t timeout) override;

  RefCount refs;
  ReadRecord& Record() const { return record_; }

 private:
  ReadRecord& record_;
};

// What a back end may change about how a read's image locks: for fault injection.
struct LockFaults {
  CamStatus lockStatus = 0;  // negative: every lock returns it
  bool nullPlane = false;    // locks succeed but give no plane address
};

// The back end's bookkeeping of a read; the kit never reads it.
struct ReadTicket {
  uint32_t number = 0;
  Clock::time_point due;
};

// Frame memory that keeps its capacity between frames.
class FrameBuffer {
 public:
  // Makes room for `bytes`, keeping no content; true when it had to grow. New memory is left
  // untouched, so that its pages are first touched by whoever writes the frame.
  bool Reserve(size_t bytes);
  uint8_t* data() const { return data_.get(); }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
};

class ReadRecord {
 public:
  ReadRecord();
  ReadRecord(const ReadRecord&) = delete;
  ReadRecord& operator=(const ReadRecord&) = delete;

  // On the reading thread: prepares the record for a new read of `profile` (number
  // `profileIndex` of its stream) and hands out one reference to its image and one to its
  // sync point. Allocates only when the frame grew.
  void Start(const StreamProfile& profile, uint32_t profileIndex,
             std::shared_ptr<CompletionSignal> signal, std::shared_ptr<FramePool> pool);
  // Sizes the record's buffers for `profile` ahead of its reads.
  void Prepare(const StreamProfile& profile);
  // On the producing thread: publishes the status, wakes the waiters and gives up the
  // producer's hold on the record.
  void Complete(CamStatus status);
  // On the producing thread, before Complete: when the frame was taken.
  void SetCaptureTime(const CaptureTime& time) {
    captureTime_ = time;
    hasCaptureTime_ = true;
  }

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // The read's status; only meaningful once Done().
  CamStatus Status() const { return status_; }
  CompletionSignal& Signal() const { return *signal_; }
  const StreamProfile& Profile() const { return profile_; }
  uint32_t ProfileIndex() const { return profileIndex_; }
  uint8_t* Frame() const { return own_.data(); }

  KitImage image;
  KitCaptureTime captureTime;
  KitSyncPoint syncPoint;
  ReadRecord* next = nullptr;  // link in the pool's free list or a back end's queue
  ReadTicket ticket;
  LockFaults faults;

 private:
  friend class KitImage;
  friend class KitCaptureTime;
  friend class KitSyncPoint;
  // Ends one of the three holds (image, sync point, producer); the last returns the record to
  // its pool.
  void DropHold();

  StreamProfile profile_;
  StreamProfile padded_;  // the layout whose row padding own_ holds as 0xFF
  uint32_t profileIndex_ = 0;
  std::shared_ptr<CompletionSignal> signal_;
  std::shared_ptr<FramePool> pool_;
  std::atomic<int32_t> holds_{0};
  CamStatus status_ = 0;         // written before done_ is set
  CaptureTime captureTime_{};    // written before done_ is set
  bool hasCaptureTime_ = false;  // written before done_ is set
  std::atomic<bool> done_{false};

  FrameBuffer own_;  // the frame in its own format; row padding reads 0xFF, so it stands out
  // Lock-time conversions, one per convertible format, and the BGRA frame that conversions
  // between two other formats pass through.
  std::array<FrameBuffer, kConvertibleCount> converted_;
  FrameBuffer scratch_;
  std::mutex convertMutex_;
  std::array<bool, kConvertibleCount> convertedValid_{};  // guarded by convertMutex_
  std::atomic<int32_t> locks_{0};
};

// The records of one stream. Shared by the stream and by every record out of the pool, so it
// outlives the stream while images or sync points are alive.
class FramePool {
 public:
  // Records made and sized ahead of the reads: one in flight, one held by the reader, one the
  // producer has not let go of yet, and one spare.
  static constexpr size_t kPreparedRecords = 4;

  // On the thread that sets the profile: makes sure kPreparedRecords records exist and sizes
  // the free ones for `profile`, so that reading allocates nothing once running.
  void Prepare(const StreamProfile& profile);
  // A free record, or a new one when all are in use (the pool grows, it never refuses).
  ReadRecord* Take();
  void Put(ReadRecord* record);
  // Records made so far.
  size_t Size();

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ReadRecord>> records_;
  ReadRecord* free_ = nullptr;
};

}  // namespace depthscope::kit
