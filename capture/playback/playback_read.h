// One read of a playback stream: the image and the sync point it hands out, and the frame
// they share. The stream's worker thread fills the frame and completes the read; the reader's
// thread waits for it, locks the image, and releases both.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "runtime/cam_interfaces.h"

namespace depthscope::playback {

class PlaybackRead;

class PlaybackImage final : public CamImage {
 public:
  explicit PlaybackImage(PlaybackRead& read) : read_(read) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override;
  // 0 and the frame's width, height and format (known from the start of the read); -101.
  CamStatus QueryImageInfo(ImageInfo* out) override;
  // -101 without `planes`; -102 for an access other than read or a format other than 0 and
  // the image's own; -303 before the read completed; the read's status after a failed read.
  CamStatus LockImageData(int32_t access, int32_t option, uint32_t format,
                          ImagePlanes* planes) override;
  // -101 without `planes`; -1 when the image is not locked.
  CamStatus UnlockImageData(ImagePlanes* planes) override;

 private:
  PlaybackRead& read_;
};

class PlaybackSyncPoint final : public CamScheduler::SyncPoint {
 public:
  explicit PlaybackSyncPoint(PlaybackRead& read) : read_(read) {}
  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override;
  // Blocks the caller up to `timeout` ms (negative: no limit): the read's status, or -303.
  CamStatus Wait(int32_t timeout) override;
  // Blocks the caller up to `timeout` ms (negative: no limit); -101 when `list` holds no
  // point. Any runtime's points may be listed: each is asked through its own Wait.
  CamStatus WaitMany(int32_t count, SyncPoint** list, int32_t reserved1, int32_t reserved2,
                     int32_t* index, int32_t timeout) override;

 private:
  PlaybackRead& read_;
};

class PlaybackRead {
 public:
  // `info` is the frame the read will deliver. Hands out one hold each to the image, the
  // sync point and the worker.
  explicit PlaybackRead(const ImageInfo& info);
  PlaybackRead(const PlaybackRead&) = delete;
  PlaybackRead& operator=(const PlaybackRead&) = delete;

  // Worker thread: the frame's pixels, rows packed; written before Complete.
  std::vector<uint8_t>& Pixels() { return pixels_; }
  // Worker thread: publishes the status, wakes the waiters and gives up the worker's hold.
  void Complete(CamStatus status);
  // Any thread: blocks up to `timeout` ms (negative: no limit); the status or -303.
  CamStatus WaitFor(int32_t timeout);

  PlaybackImage image;
  PlaybackSyncPoint syncPoint;

 private:
  friend class PlaybackImage;
  friend class PlaybackSyncPoint;
  ~PlaybackRead() = default;
  // Ends one of the three holds; the last deletes the read.
  void Drop();

  const ImageInfo info_;
  std::vector<uint8_t> pixels_;
  std::mutex mutex_;
  std::condition_variable completed_;
  bool done_ = false;     // guarded by mutex_
  CamStatus status_ = 0;  // guarded by mutex_
  std::atomic<int32_t> holds_{3};
  std::atomic<int32_t> locks_{0};
};

}  // namespace depthscope::playback
