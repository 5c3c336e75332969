// A read that a back end has accepted and not yet completed, and a queue of them.
#pragma once

#include <cstdint>

#include "provider_kit/read_record.h"

namespace depthscope::kit {

// Move-only. The back end fills Frame() and calls Complete() exactly once, from any thread;
// a read dropped without Complete() completes with kStatusNothingFurther, so that no waiter
// is left hanging. After Complete() (or a move) the handle is empty and the back end keeps no
// pointer into the frame: the buffer belongs to the reader until it releases the image.
class PendingRead {
 public:
  PendingRead() = default;
  explicit PendingRead(ReadRecord* record) : record_(record) {}
  PendingRead(PendingRead&& other) noexcept : record_(other.record_) { other.record_ = nullptr; }
  PendingRead& operator=(PendingRead&& other) noexcept {
    if (this != &other) {
      Drop();
      record_ = other.record_;
      other.record_ = nullptr;
    }
    return *this;
  }
  PendingRead(const PendingRead&) = delete;
  PendingRead& operator=(const PendingRead&) = delete;
  ~PendingRead() { Drop(); }

  explicit operator bool() const { return record_ != nullptr; }

  // The profile current when the read began, and its number in the stream's list.
  const StreamProfile& Profile() const { return record_->Profile(); }
  uint32_t ProfileIndex() const { return record_->ProfileIndex(); }
  // Profile().pitch * Profile().height bytes for the frame in the profile's format. The back
  // end writes the packed part of every row; the bytes past it read 0xFF.
  uint8_t* Frame() const { return record_->Frame(); }
  // The back end's own bookkeeping of this read.
  ReadTicket& Ticket() const { return record_->ticket; }
  // Makes the image's locks fail or give no plane (fault injection); before Complete().
  void InjectLockFaults(const LockFaults& faults) const { record_->faults = faults; }

  // When the frame was taken, on the clock the camera, its library or the recording gives
  // (runtime/cam_records.h); before Complete(). A read completed without one answers its
  // image's QueryCaptureTime with kStatusUnsupported, and its user takes the fetch time.
  void SetCaptureTime(const CaptureTime& time) const { record_->SetCaptureTime(time); }
  // Publishes the read: 0 with a filled frame, or any negative status (kStatusDeviceLost,
  // kStatusNothingFurther at the end of the stream, or an error), which the image's lock
  // then returns. Wakes the waiters.
  void Complete(CamStatus status) {
    ReadRecord* record = record_;
    record_ = nullptr;
    record->Complete(status);
  }

 private:
  friend class ReadQueue;
  void Drop() {
    if (record_ != nullptr) Complete(kStatusNothingFurther);
  }

  ReadRecord* record_ = nullptr;
};

// First in, first out, linked through the records: pushing and popping allocate nothing. Not
// synchronised: the back end guards it with its own mutex. Reads still queued when it ends
// complete with kStatusNothingFurther.
class ReadQueue {
 public:
  ReadQueue() = default;
  ReadQueue(const ReadQueue&) = delete;
  ReadQueue& operator=(const ReadQueue&) = delete;
  ~ReadQueue() {
    while (!Empty()) PopFront();
  }

  // Takes every read out of `queue` (under its owner's mutex) into this one, which must be
  // empty; then CutShort() may complete them without that mutex held.
  void TakeAll(ReadQueue& queue) {
    head_ = queue.head_;
    tail_ = queue.tail_;
    queue.head_ = queue.tail_ = nullptr;
  }
  // Completes every read queued here with kStatusCutShort (StreamBackend::CutReadsShort).
  void CutShort() {
    while (!Empty()) PopFront().Complete(kStatusCutShort);
  }

  bool Empty() const { return head_ == nullptr; }
  // The oldest read's bookkeeping; the queue must not be empty.
  const ReadTicket& FrontTicket() const { return head_->ticket; }

  void PushBack(PendingRead read) {
    ReadRecord* record = read.record_;
    read.record_ = nullptr;
    record->next = nullptr;
    if (tail_ != nullptr) {
      tail_->next = record;
    } else {
      head_ = record;
    }
    tail_ = record;
  }
  // The oldest read; the queue must not be empty.
  PendingRead PopFront() {
    ReadRecord* record = head_;
    head_ = record->next;
    if (head_ == nullptr) tail_ = nullptr;
    record->next = nullptr;
    return PendingRead(record);
  }

 private:
  ReadRecord* head_ = nullptr;
  ReadRecord* tail_ = nullptr;
};

}  // namespace depthscope::kit
