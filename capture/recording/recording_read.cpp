#include "capture/recording/recording_read.h"

#include <array>
#include <atomic>
#include <vector>

#include "capture/recording/recording_stamp.h"
#include "runtime/capture_time.h"
#include "runtime/runtime_ref.h"

namespace depthscope::recording {

namespace {

// Answers CastInterface on the wrapped sync points only, so that a list handed to WaitMany
// can be unwrapped before the live runtime sees it.
constexpr uint32_t kInterfaceRecordingSyncPoint = 0x52454344u;

class RecordingRead;

class RecordingImage final : public CamImage {
 public:
  explicit RecordingImage(RecordingRead& read) : read_(read) {}
  void* CastInterface(uint32_t id) override;
  void Release() override;
  CamStatus QueryImageInfo(ImageInfo* out) override;
  CamStatus LockImageData(int32_t access, int32_t option, uint32_t format,
                          ImagePlanes* planes) override;
  CamStatus UnlockImageData(ImagePlanes* planes) override;

 private:
  RecordingRead& read_;
};

class RecordingSyncPoint final : public CamScheduler::SyncPoint {
 public:
  explicit RecordingSyncPoint(RecordingRead& read) : read_(read) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceRecordingSyncPoint ? this : nullptr;
  }
  void Release() override;
  CamStatus Wait(int32_t timeout) override;
  CamStatus WaitMany(int32_t count, SyncPoint** list, int32_t reserved1, int32_t reserved2,
                     int32_t* index, int32_t timeout) override;

  CamScheduler::SyncPoint* Inner() const;
  // Notes the moment the read was first seen complete: the frame's timestamp unless its image
  // gives a wall-clock capture time.
  void SeenComplete();

 private:
  RecordingRead& read_;
};

class RecordingRead {
 public:
  RecordingRead(std::shared_ptr<FrameRecorder> recorder, rgbd::StreamKind kind, CamImage* image,
                CamScheduler::SyncPoint* syncPoint)
      : image(*this),
        syncPoint(*this),
        recorder_(std::move(recorder)),
        kind_(kind),
        inner_image_(image),
        inner_sync_(syncPoint) {}

  // Ends one of the two holds (image, sync point); the last records the frame and deletes.
  void Drop() {
    if (--holds_ > 0) return;
    Record();
    delete this;
  }

  RecordingImage image;
  RecordingSyncPoint syncPoint;

 private:
  friend class RecordingImage;
  friend class RecordingSyncPoint;

  void Record() {
    if (inner_sync_->Wait(kWaitPoll) < 0) return;  // unfinished or failed: nothing to keep
    if (!seen_) SeenNow();
    ImageInfo info{};
    if (inner_image_->QueryImageInfo(&info) < 0) return;
    const uint32_t format = kind_ == rgbd::StreamKind::kColour ? kFormatColorBgra : 0;
    ImagePlanes planes{};
    if (inner_image_->LockImageData(kAccessRead, 0, format, &planes) < 0) return;
    if (planes.planes[0] != nullptr && planes.pitches[0] > 0) {
      recorder_->Submit(kind_, Stamp(), planes.planes[0], static_cast<size_t>(planes.pitches[0]),
                        info.width, info.height);
    }
    inner_image_->UnlockImageData(&planes);
  }

  std::shared_ptr<FrameRecorder> recorder_;
  const rgbd::StreamKind kind_;
  RuntimeRef<CamImage> inner_image_;
  RuntimeRef<CamScheduler::SyncPoint> inner_sync_;
  void SeenNow() {
    seen_ = true;
    fetched_ = WallClockNow();
  }
  // The lists' stamp (recording_stamp.h); fetched: when the frame was seen complete.
  double Stamp() { return RecordingStamp(CaptureTimeOr(inner_image_.get(), fetched_), fetched_); }

  int holds_ = 2;          // the reader's thread only
  bool seen_ = false;      // the reader's thread only
  CaptureTime fetched_{};  // the reader's thread only
};

void* RecordingImage::CastInterface(uint32_t id) {
  return read_.inner_image_->CastInterface(id);
}
void RecordingImage::Release() {
  read_.Drop();
}
CamStatus RecordingImage::QueryImageInfo(ImageInfo* out) {
  return read_.inner_image_->QueryImageInfo(out);
}
CamStatus RecordingImage::LockImageData(int32_t access, int32_t option, uint32_t format,
                                        ImagePlanes* planes) {
  return read_.inner_image_->LockImageData(access, option, format, planes);
}
CamStatus RecordingImage::UnlockImageData(ImagePlanes* planes) {
  return read_.inner_image_->UnlockImageData(planes);
}

void RecordingSyncPoint::Release() {
  read_.Drop();
}

CamScheduler::SyncPoint* RecordingSyncPoint::Inner() const {
  return read_.inner_sync_.get();
}

void RecordingSyncPoint::SeenComplete() {
  if (!read_.seen_) read_.SeenNow();
}

CamStatus RecordingSyncPoint::Wait(int32_t timeout) {
  const CamStatus status = Inner()->Wait(timeout);
  if (status != kStatusNotComplete) SeenComplete();
  return status;
}

CamStatus RecordingSyncPoint::WaitMany(int32_t count, SyncPoint** list, int32_t reserved1,
                                       int32_t reserved2, int32_t* index, int32_t timeout) {
  if (list == nullptr || count <= 0) return kStatusNullArgument;
  // The pipeline's table is short (two entries per stage): no allocation on its frame path.
  std::array<SyncPoint*, 16> fixed{};
  std::vector<SyncPoint*> grown;
  SyncPoint** inner = fixed.data();
  if (static_cast<size_t>(count) > fixed.size()) {
    grown.resize(static_cast<size_t>(count));
    inner = grown.data();
  }
  SyncPoint* first = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    SyncPoint* point = list[i];
    if (point != nullptr) {
      auto* wrapped =
          static_cast<RecordingSyncPoint*>(point->CastInterface(kInterfaceRecordingSyncPoint));
      if (wrapped != nullptr) point = wrapped->Inner();
    }
    inner[i] = point;
    if (first == nullptr) first = point;
  }
  if (first == nullptr) return kStatusNullArgument;
  const CamStatus status = first->WaitMany(count, inner, reserved1, reserved2, index, timeout);
  if (status == kStatusSuccess) {
    for (int32_t i = 0; i < count; ++i) {
      if (list[i] == nullptr || (index != nullptr && i != *index)) continue;
      auto* wrapped =
          static_cast<RecordingSyncPoint*>(list[i]->CastInterface(kInterfaceRecordingSyncPoint));
      if (wrapped != nullptr) wrapped->SeenComplete();
    }
  }
  return status;
}

}  // namespace

void WrapForRecording(std::shared_ptr<FrameRecorder> recorder, rgbd::StreamKind kind,
                      CamImage** image, CamScheduler::SyncPoint** syncPoint) {
  auto* read = new RecordingRead(std::move(recorder), kind, *image, *syncPoint);
  *image = &read->image;
  *syncPoint = &read->syncPoint;
}

}  // namespace depthscope::recording
