/*
 * Serves queued reads from a DDS image reader on one worker thread. BeginRead, CutReadsShort and
 * Stop change the state under `mutex_` and then trigger `wake_`, and Work sees the change on its
 * next pass. Each pass asks whether a publisher is matched, then fails the queued reads, fills the
 * oldest from one image through TakeInto, or sleeps on the waitset. Reads are completed with the
 * mutex released. Start must come before Stop, and Stop before destruction.
 */
#include "ros2/stream.h"

#include <pthread.h>

#include "provider_kit/half_size.h"
#include "ros2/image_sample.h"

namespace depthscope::ros2 {

namespace {

// Any image, looked at or not: the subscription's open may have looked at the first ones.
constexpr uint32_t kAnyImage = DDS_ANY_STATE;

std::string StreamName(const std::string& nameSpace, ImageKind kind) {
  return "ros2:" + nameSpace + (kind == ImageKind::kDepth ? " depth" : " colour");
}

}  // namespace

Ros2Stream::Ros2Stream(std::shared_ptr<CameraSubscription> camera, ImageKind kind,
                       std::vector<kit::StreamProfile> profiles, std::FILE* diagnostics)
    : camera_(std::move(camera)),
      kind_(kind),
      profiles_(std::move(profiles)),
      reader_(camera_->ImageReader(kind)),
      diagnostics_(diagnostics, StreamName(camera_->Namespace(), kind)) {
  waitset_ = dds_create_waitset(camera_->Participant());
  imagesCame_ = dds_create_readcondition(reader_, kAnyImage);
  wake_ = dds_create_guardcondition(camera_->Participant());
  dds_waitset_attach(waitset_, wake_, 0);
  // The reader's own status condition: a publisher matched or gone.
  dds_set_status_mask(reader_, DDS_SUBSCRIPTION_MATCHED_STATUS);
  dds_waitset_attach(waitset_, reader_, 0);
}

// The worker must be joined by now: it waits on these entities, and destroying a joinable
// std::thread ends the process.
Ros2Stream::~Ros2Stream() {
  dds_delete(waitset_);
  dds_delete(imagesCame_);
  dds_delete(wake_);
}

void Ros2Stream::Start() {
  worker_ = std::thread([this] { Work(); });
}

CamStatus Ros2Stream::BeginRead(kit::PendingRead& read) {
  {
    std::lock_guard lock(mutex_);
    queue_.PushBack(std::move(read));
  }
  // Set after the read is queued: the condition stays triggered until the worker takes it, so a
  // read that arrives just before the worker's wait still ends that wait.
  dds_set_guardcondition(wake_, true);
  return kStatusSuccess;
}

bool Ros2Stream::CutReadsShort() {
  kit::ReadQueue cut;
  {
    std::lock_guard lock(mutex_);
    cut.TakeAll(queue_);
    ++cuts_;
  }
  dds_set_guardcondition(wake_, true);
  cut.CutShort();
  return true;
}

std::optional<StreamCalibration> Ros2Stream::ChangedCalibration(uint32_t index) const {
  if (index >= profiles_.size()) return std::nullopt;
  return camera_->LatestCalibration(kind_, profiles_[index].width, profiles_[index].height);
}

void Ros2Stream::Stop() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  dds_set_guardcondition(wake_, true);
  worker_.join();
}

void Ros2Stream::Work() {
  // As the system shows it (15 characters at most), for a debugger's and a sanitizer's reports.
  pthread_setname_np(pthread_self(), kind_ == ImageKind::kDepth ? "ros2 depth" : "ros2 colour");
  std::unique_lock lock(mutex_);
  while (!closing_) {
    FollowPublisher();
    if (lost_ && !queue_.Empty()) {
      kit::ReadQueue lost;
      lost.TakeAll(queue_);
      lock.unlock();
      while (!lost.Empty()) lost.PopFront().Complete(kStatusDeviceLost);
      lock.lock();
      continue;
    }
    if (!lost_ && !queue_.Empty()) {
      // Off the queue while its frame is filled; a cut meanwhile is seen by its count.
      kit::PendingRead read = queue_.PopFront();
      const uint64_t cuts = cuts_;
      lock.unlock();
      bool taken = false;
      const bool filled = TakeInto(read, &taken);
      lock.lock();
      if (filled) {
        lock.unlock();
        read.Complete(kStatusSuccess);
        lock.lock();
        continue;
      }
      // Checked after `filled`, so a cut during a successful fill still delivers the frame. With
      // `cuts` 3 and `cuts_` now 4, an unfilled read ends as cut short.
      if (cuts_ != cuts) {
        lock.unlock();
        read.Complete(kStatusCutShort);
        lock.lock();
        continue;
      }
      // Not served: back to the front of the queue, oldest first.
      kit::ReadQueue rest;
      // With A in hand and B and C queued, the queue is emptied, then holds A, then A, B, C, all
      // under one hold of the lock.
      rest.TakeAll(queue_);
      queue_.PushBack(std::move(read));
      while (!rest.Empty()) queue_.PushBack(rest.PopFront());
      if (taken) continue;  // a bad image was dropped: look at the next one
    }
    // Images wake the worker only while a read waits for one.
    const bool wantImages = !lost_ && !queue_.Empty();
    // A read condition stays triggered while images sit in the reader; left attached with no read
    // waiting, it would make each wait return at once and the loop spin.
    if (wantImages != imagesAttached_) {
      if (wantImages) {
        dds_waitset_attach(waitset_, imagesCame_, 1);
      } else {
        dds_waitset_detach(waitset_, imagesCame_);
      }
      imagesAttached_ = wantImages;
    }
    lock.unlock();
    dds_waitset_wait(waitset_, nullptr, 0, DDS_INFINITY);
    bool woken = false;
    dds_take_guardcondition(wake_, &woken);
    lock.lock();
  }
  // The queue's end completes what is left with kStatusNothingFurther.
  kit::ReadQueue left;
  left.TakeAll(queue_);
  lock.unlock();
}

// Only a change is told: `lost_` starts false, so a publisher present from the start writes no
// line. A failed query leaves `lost_` as it was.
void Ros2Stream::FollowPublisher() {
  dds_subscription_matched_status_t matched{};
  if (dds_get_subscription_matched_status(reader_, &matched) < 0) return;
  const bool present = matched.current_count > 0;
  if (!present && !lost_) {
    lost_ = true;
    diagnostics_.Lost();
  } else if (present && lost_) {
    lost_ = false;
    diagnostics_.Restored();
  }
}

bool Ros2Stream::TakeInto(const kit::PendingRead& read, bool* taken) {
  void* samples[1] = {nullptr};
  dds_sample_info_t info;
  const dds_return_t n = dds_take_mask(reader_, samples, &info, 1, 1, kAnyImage);
  *taken = n > 0;
  if (n <= 0) return false;
  bool filled = false;
  // A sample without valid data only reports a change in the instance's state; it still counts as
  // taken, so Work goes on to the next one.
  if (info.valid_data) {
    const auto& message = *static_cast<const sensor_msgs_msg_dds__Image_*>(samples[0]);
    const ImageView image = ViewOfImage(message);
    const kit::StreamProfile& full = profiles_[0];
    Encoding encoding{};
    // Checked against profile 0 even for a half-size read: a 640x480 message fills a 320x240 read
    // with step 2.
    const ImageFault fault = CheckImage(kind_, image, full.width, full.height, &encoding);
    if (fault == ImageFault::kNone) {
      const kit::StreamProfile& profile = read.Profile();
      ConvertImage(image, encoding, profile.width, profile.height, kit::StepFrom(full, profile),
                   read.Frame(), static_cast<size_t>(profile.pitch));
      read.SetCaptureTime(CaptureTimeOfStamp(message.header.stamp));
      filled = true;
    } else {
      diagnostics_.Dropped(fault);
    }
  }
  // `image` points into the loaned sample, so the loan goes back only after the conversion and the
  // stamp are done.
  dds_return_loan(reader_, samples, n);
  return filled;
}

}  // namespace depthscope::ros2
