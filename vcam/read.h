// One read of a stream: the image and the sync point it hands out, and the frame buffers they
// share. Records are pooled per stream, so that reading allocates nothing once running.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/cam_interfaces.h"
#include "vcam/fault_schedule.h"
#include "vcam/profiles.h"
#include "vcam/ref_count.h"

namespace depthscope::vcam {

using Clock = std::chrono::steady_clock;

// Wakes the waiters on a session's sync points. Shared by the session and everything made
// from it; stream workers notify it when a read completes.
struct CompletionSignal {
  std::mutex mutex;
  std::condition_variable changed;
};

class ReadRecord;
class FramePool;

class VcamImage final : public CamImage {
 public:
  explicit VcamImage(ReadRecord& record) : record_(record) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override;
  // 0 and the read's width, height and format (known from the start of the read); -101.
  CamStatus QueryImageInfo(ImageInfo* out) override;
  // -101 without `planes`; -102 for an access other than read or a format it cannot give;
  // -303 before the read completed; the read's status after a failed read; kStatusFailed
  // for an injected lock failure. Converts YUV to BGRA on the first such lock of a frame.
  CamStatus LockImageData(int32_t access, int32_t option, uint32_t format,
                          ImagePlanes* planes) override;
  // -101 without `planes`; kStatusFailed when the image is not locked.
  CamStatus UnlockImageData(ImagePlanes* planes) override;

  RefCount refs;

 private:
  ~VcamImage() = default;
  friend class ReadRecord;
  ReadRecord& record_;
};

class VcamSyncPoint final : public CamScheduler::SyncPoint {
 public:
  explicit VcamSyncPoint(ReadRecord& record) : record_(record) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override;
  // Blocks the caller up to `timeout` ms (negative: no limit) for the read's completion.
  CamStatus Wait(int32_t timeout) override;
  // Blocks the caller up to `timeout` ms (negative: no limit). -101 when `list` holds no
  // point. Points of several sessions are waited for by polling every millisecond.
  CamStatus WaitMany(int32_t count, SyncPoint** list, int32_t reserved1, int32_t reserved2,
                     int32_t* index, int32_t timeout) override;

  RefCount refs;
  ReadRecord& Record() const { return record_; }

 private:
  ~VcamSyncPoint() = default;
  friend class ReadRecord;
  ReadRecord& record_;
};

// What a read needs to know when it starts.
struct ReadParams {
  ProfileEntry profile{};
  StreamKind kind = StreamKind::kDepth;
  bool staticScene = false;
  bool lockFails = false;
  bool nullPlane = false;
};

// Frame memory that keeps its capacity between frames.
class FrameBuffer {
 public:
  // Makes room for `bytes`; new memory reads as 0xFF, so unwritten padding stands out.
  void Reserve(size_t bytes);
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

  // On the reading thread: prepares the record for a new read and hands out one reference
  // to its image and one to its sync point. Allocates only when the frame grew.
  void Start(const ReadParams& params, std::shared_ptr<CompletionSignal> signal,
             std::shared_ptr<FramePool> pool);
  // On the stream's worker thread: fills the frame for the scene at `seconds`.
  void Render(double seconds);
  // Sizes the record's buffers for `profile` ahead of its reads.
  void Prepare(const ProfileEntry& profile);
  // On the stream's worker thread: publishes the status, wakes the waiters and gives up the
  // worker's hold on the record.
  void Complete(CamStatus status);

  bool Done() const { return done_.load(std::memory_order_acquire); }
  // The read's status; only meaningful once Done().
  CamStatus Status() const { return status_; }
  CompletionSignal& Signal() const { return *signal_; }

  VcamImage image;
  VcamSyncPoint syncPoint;
  ReadRecord* next = nullptr;  // link in the pool's free list or the stream's queue
  Clock::time_point due;       // set by the stream when the read starts
  uint32_t readNumber = 0;     // the stream's count of read calls before this one

 private:
  friend class VcamImage;
  friend class VcamSyncPoint;
  // Ends one of the three holds (image, sync point, worker); the last returns the record to
  // its pool.
  void DropHold();

  ReadParams params_;
  std::shared_ptr<CompletionSignal> signal_;
  std::shared_ptr<FramePool> pool_;
  std::atomic<int32_t> holds_{0};
  CamStatus status_ = 0;  // written before done_ is set
  std::atomic<bool> done_{false};

  FrameBuffer own_;        // the image in its own format
  FrameBuffer converted_;  // BGRA: the render of a YUV frame, then its lock-time conversion
  std::mutex convertMutex_;
  bool converted_valid_ = false;  // guarded by convertMutex_
  std::atomic<int32_t> locks_{0};
};

// The records of one stream. Shared by the stream and by every record out of the pool, so it
// outlives the stream while images or sync points are alive.
class FramePool : public std::enable_shared_from_this<FramePool> {
 public:
  // Records made and sized ahead of the reads: one in flight, one held by the reader, one the
  // worker has not let go of yet, and one spare.
  static constexpr size_t kPreparedRecords = 4;

  // On the thread that sets the profile: makes sure kPreparedRecords records exist and sizes
  // the free ones for `profile`, so that reading allocates nothing once running.
  void Prepare(const ProfileEntry& profile);
  // A free record, or a new one when all are in use.
  ReadRecord* Take();
  void Put(ReadRecord* record);

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<ReadRecord>> records_;
  ReadRecord* free_ = nullptr;
};

}  // namespace depthscope::vcam
