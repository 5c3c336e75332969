/*
 * Carries one frame from the worker that fills it to the reader that waits for it, with the image
 * and the sync point embedded in the same heap object. Complete publishes the status under the
 * mutex, and both LockImageData and Wait learn of it through WaitFor. Image, sync point and worker
 * each own one hold, and whichever drops the last deletes the whole object, so none may touch it
 * after its own Drop.
 */
#include "capture/playback/playback_read.h"

#include <chrono>
#include <thread>

namespace depthscope::playback {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before `deadline`, for a wait that started with `timeout` (negative: no
// limit, kept as is).
int32_t Remaining(int32_t timeout, Clock::time_point deadline) {
  if (timeout < 0) return timeout;
  // The cast drops fractions: 100 ms asked for with 30.4 ms gone leaves 69, and under one
  // millisecond leaves 0.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int32_t>(left.count()) : 0;
}

}  // namespace

PlaybackRead::PlaybackRead(const ImageInfo& info) : image(*this), syncPoint(*this), info_(info) {}

void PlaybackRead::Complete(CamStatus status) {
  {
    std::lock_guard lock(mutex_);
    status_ = status;
    done_ = true;
  }
  // Notifying must come before Drop, because once the worker's hold is gone the reader may delete
  // the read together with this condition variable.
  completed_.notify_all();
  Drop();
}

CamStatus PlaybackRead::WaitFor(int32_t timeout) {
  std::unique_lock lock(mutex_);
  if (timeout < 0) {
    completed_.wait(lock, [this] { return done_; });
  } else if (!completed_.wait_for(lock, std::chrono::milliseconds(timeout),
                                  [this] { return done_; })) {
    return kStatusNotComplete;
  }
  return status_;
}

void PlaybackRead::Drop() {
  // The acquire-release order makes what the other holders wrote visible to the thread that runs
  // the delete.
  if (holds_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void PlaybackImage::Release() {
  read_.Drop();
}

CamStatus PlaybackImage::QueryImageInfo(ImageInfo* out) {
  if (out == nullptr) return kStatusNullArgument;
  *out = read_.info_;
  return kStatusSuccess;
}

CamStatus PlaybackImage::LockImageData(int32_t access, int32_t, uint32_t format,
                                       ImagePlanes* planes) {
  if (planes == nullptr) return kStatusNullArgument;
  if (access != kAccessRead || (format != 0 && format != read_.info_.format)) {
    return kStatusUnsupported;
  }
  // Seeing the read done under its mutex also makes the worker's pixel writes visible, so the
  // planes below need no further locking.
  const CamStatus status = read_.WaitFor(kWaitPoll);
  if (status < 0) return status;  // not complete yet, or the read's own failure
  *planes = ImagePlanes{};
  planes->format = read_.info_.format;
  // Rows are packed, so the pitch follows from the buffer: 640x480 at 4 bytes is 1228800 bytes,
  // divided by 480 gives 2560.
  planes->pitches[0] = static_cast<int32_t>(read_.pixels_.size() / read_.info_.height);
  planes->planes[0] = read_.pixels_.data();
  read_.locks_.fetch_add(1, std::memory_order_relaxed);
  return kStatusSuccess;
}

CamStatus PlaybackImage::UnlockImageData(ImagePlanes* planes) {
  if (planes == nullptr) return kStatusNullArgument;
  int32_t locks = read_.locks_.load(std::memory_order_relaxed);
  // Compare-and-swap rather than a plain decrement keeps the count from going below zero when
  // threads unlock at once; a failed exchange reloads `locks` and tests it again.
  do {
    if (locks == 0) return kStatusFailed;
  } while (!read_.locks_.compare_exchange_weak(locks, locks - 1, std::memory_order_relaxed));
  return kStatusSuccess;
}

void PlaybackSyncPoint::Release() {
  read_.Drop();
}

CamStatus PlaybackSyncPoint::Wait(int32_t timeout) {
  return read_.WaitFor(timeout);
}

CamStatus PlaybackSyncPoint::WaitMany(int32_t count, SyncPoint** list, int32_t, int32_t,
                                      int32_t* index, int32_t timeout) {
  if (list == nullptr || count <= 0) return kStatusNullArgument;
  bool any = false;
  for (int32_t i = 0; i < count; ++i) any = any || list[i] != nullptr;
  if (!any) return kStatusNullArgument;
  // With a negative timeout this lies in the past, but it is then never consulted: Remaining and
  // the polling loop both test the sign first.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout);
  if (index == nullptr) {
    // All of them: one after the other, each within what is left of the time.
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == nullptr) continue;
      // Only a timeout ends the wait early. A read that completed with a failure counts as
      // finished, so the caller has to ask each point for its own status.
      if (list[i]->Wait(Remaining(timeout, deadline)) == kStatusNotComplete) {
        return kStatusNotComplete;
      }
    }
    return kStatusSuccess;
  }
  // Any of them: points may belong to different runtimes, so they are polled.
  for (;;) {
    for (int32_t i = 0; i < count; ++i) {
      // Each pass starts at index 0, so the lowest finished index wins when several are done.
      if (list[i] != nullptr && list[i]->Wait(kWaitPoll) != kStatusNotComplete) {
        *index = i;
        return kStatusSuccess;
      }
    }
    // Tested after a full pass, so even a timeout of 0 asks every listed point once.
    if (timeout >= 0 && Clock::now() >= deadline) return kStatusNotComplete;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace depthscope::playback
