// A bounded queue of frame slots between the frame loop and the recorder's writer thread.
// Every slot and its buffer are made with the queue, so queuing never allocates. When every
// slot is taken a frame is dropped and counted rather than waited for, as a live camera's frame
// loop needs; a producer that would rather wait for the disk (a script writing frames it
// already has) makes the queue with WhenFull::kWait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "depthscope/rgbd_files/rgbd_folder.h"

namespace depthscope::recording {

struct FrameSlot {
  rgbd::StreamKind kind = rgbd::StreamKind::kDepth;
  double stamp = 0;  // seconds since the epoch
  uint32_t width = 0;
  uint32_t height = 0;
  size_t pitch = 0;  // bytes per row in `pixels`, packed
  std::unique_ptr<uint8_t[]> pixels;
  size_t capacity = 0;
};

// What Acquire does when every slot is taken.
enum class WhenFull {
  kDrop,  // gives null at once: the frame is dropped and counted
  kWait,  // blocks until the consumer recycles a slot or the queue is closed
};

class RecordingQueue {
 public:
  // `slots` (at least 1) slots of `slotBytes` each.
  RecordingQueue(size_t slots, size_t slotBytes, WhenFull whenFull = WhenFull::kDrop);
  RecordingQueue(const RecordingQueue&) = delete;
  RecordingQueue& operator=(const RecordingQueue&) = delete;

  // Producer: a free slot to fill, or null (the frame counts as dropped) when the queue is
  // closed, or when all are taken and it drops. Blocking with WhenFull::kWait only: until the
  // consumer recycles a slot or the queue is closed.
  FrameSlot* Acquire();
  // Producer: hands a filled slot to the consumer.
  void Publish(FrameSlot* slot);
  // Consumer: blocks until a slot is published; null once the queue is closed and drained.
  FrameSlot* Next();
  // Consumer: gives a written slot back.
  void Recycle(FrameSlot* slot);
  // No more slots are handed out; Next drains what was published, then gives null.
  void Close();

  uint64_t Dropped() const;

 private:
  std::vector<FrameSlot> slots_;
  mutable std::mutex mutex_;
  const WhenFull whenFull_;
  std::condition_variable published_;
  std::condition_variable recycled_;
  std::vector<FrameSlot*> free_;   // guarded; capacity reserved up front
  std::vector<FrameSlot*> ready_;  // guarded; a ring of one entry per slot
  size_t readyHead_ = 0;           // guarded
  size_t readyCount_ = 0;          // guarded
  bool closed_ = false;            // guarded
  uint64_t dropped_ = 0;           // guarded
};

}  // namespace depthscope::recording
