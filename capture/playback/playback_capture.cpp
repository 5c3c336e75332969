#include "capture/playback/playback_capture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

#include "capture/playback/playback_read.h"
#include "runtime/utf.h"

namespace depthscope::playback {

namespace {

uint32_t FormatOf(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? kFormatDepth : kFormatColorBgra;
}

rgbd::PngKind PngKindOf(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? rgbd::PngKind::kDepth16 : rgbd::PngKind::kRgb8;
}

// Counts the references of a playback object; the last Release deletes it.
class RefCounted {
 protected:
  bool DropRef() { return refs_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

 private:
  std::atomic<int32_t> refs_{1};
};

class PlaybackStream final : public CamCapture::VideoStream, RefCounted {
 public:
  PlaybackStream(std::shared_ptr<PlaybackSource> source, size_t track)
      : source_(std::move(source)), track_(track) {
    const Track& t = source_->TrackAt(track_);
    for (VideoProfile& profile : profiles_) profile = VideoProfile{};
    profiles_[0].width = t.size.width;
    profiles_[0].height = t.size.height;
    profiles_[1].width = t.size.width / 2;
    profiles_[1].height = t.size.height / 2;
    for (VideoProfile& profile : profiles_) {
      profile.format = FormatOf(t.kind);
      profile.frameRate = t.frameRate;
    }
    // A frame of one row or column has no half.
    profileCount_ = profiles_[1].width > 0 && profiles_[1].height > 0 ? 2 : 1;
    worker_ = std::thread([this] { Work(); });
  }

  void* CastInterface(uint32_t id) override {
    return id == kInterfaceVideoStream ? static_cast<CamCapture::VideoStream*>(this) : nullptr;
  }
  void Release() override {
    if (DropRef()) delete this;
  }

  CamStatus QueryProfile(uint32_t index, VideoProfile* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index == kCurrentProfile) index = current_;
    if (index >= profileCount_) return kStatusNothingFurther;
    *out = profiles_[index];
    return kStatusSuccess;
  }

  CamStatus SetProfile(const VideoProfile* profile) override {
    if (profile == nullptr) return kStatusNullArgument;
    for (uint32_t i = 0; i < profileCount_; ++i) {
      const VideoProfile& p = profiles_[i];
      if (p.width == profile->width && p.height == profile->height && p.format == profile->format) {
        current_ = i;
        return kStatusSuccess;
      }
    }
    return kStatusUnsupported;
  }

  CamStatus ReadStreamAsync(CamImage** image, CamScheduler::SyncPoint** syncPoint) override {
    if (image == nullptr || syncPoint == nullptr) return kStatusNullArgument;
    const VideoProfile& profile = profiles_[current_];
    auto* read = new PlaybackRead(ImageInfo{profile.width, profile.height, profile.format});
    *image = &read->image;
    *syncPoint = &read->syncPoint;
    {
      std::lock_guard lock(source_->mutex);
      queue_.push_back(Pending{read, current_ == 1});
    }
    source_->changed.notify_all();
    return kStatusSuccess;
  }

 private:
  struct Pending {
    PlaybackRead* read;
    bool half;
  };

  ~PlaybackStream() {
    {
      std::lock_guard lock(source_->mutex);
      closing_ = true;
    }
    source_->changed.notify_all();
    worker_.join();
  }

  // The worker thread: serves the reads in order until the stream closes.
  void Work() {
    std::unique_lock lock(source_->mutex);
    for (;;) {
      source_->changed.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const Pending pending = queue_.front();
      queue_.pop_front();
      const CamStatus status = closing_ ? kStatusNothingFurther : Serve(lock, pending);
      lock.unlock();
      pending.read->Complete(status);
      lock.lock();
    }
  }

  // With the source's mutex held (released while decoding and waiting): fills the read with
  // the frame at the track's position, paced; its status.
  CamStatus Serve(std::unique_lock<std::mutex>& lock, const Pending& pending) {
    Track& track = source_->TrackAt(track_);
    source_->lastRead = track_;
    for (;;) {
      if (track.position >= track.frames.size()) return kStatusNothingFurther;
      const size_t index = track.position;
      if (track.frames[index].bad) {
        ++track.position;
        continue;
      }
      const uint64_t seeks = track.seeks;
      const std::string path = rgbd::PathIn(source_->Folder(), track.frames[index].file);
      lock.unlock();
      std::string error;
      const bool loaded = Load(path, index, pending, &error);
      lock.lock();
      if (!loaded) {
        track.frames[index].bad = true;
        std::fprintf(source_->Diagnostics(), "depthscope: %s; frame skipped\n", error.c_str());
      }
      if (track.seeks != seeks) continue;  // moved while decoding: serve the new position
      if (!loaded) {
        ++track.position;
        continue;
      }
      if (!source_->paused) ++track.position;
      Pace(lock, track, track.frames[index].stamp);
      return kStatusSuccess;
    }
  }

  // Waits until the frame stamped `stamp` is due, starting the pace afresh when it was
  // changed; gives up waiting when the stream closes.
  void Pace(std::unique_lock<std::mutex>& lock, Track& track, double stamp) {
    for (;;) {
      if (closing_ || !source_->realtime) break;
      const Clock::time_point now = Clock::now();
      Clock::time_point due;
      if (source_->paused) {
        due = lastDelivered_ + Seconds(track.framePeriod);
      } else {
        if (!track.anchored) {
          track.anchored = true;
          track.anchorTime = now;
          track.anchorStamp = stamp;
        }
        due = track.anchorTime + Seconds(stamp - track.anchorStamp);
      }
      const uint64_t generation = source_->generation;
      const bool changed = source_->changed.wait_until(
          lock, due, [&] { return closing_ || source_->generation != generation; });
      if (!changed) break;
    }
    lastDelivered_ = Clock::now();
  }

  static Clock::duration Seconds(double seconds) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  }

  // Worker thread, no lock held: the frame at `index` into the read, decoded once and kept,
  // so that a paused stream repeats it without decoding again.
  bool Load(const std::string& path, size_t index, const Pending& pending, std::string* error) {
    const Track& track = source_->TrackAt(track_);  // its size and kind never change
    if (decodedIndex_ != index) {
      decodedIndex_ = kNoFrame;
      if (!rgbd::DecodePng(path, PngKindOf(track.kind), track.size, &decoded_, error)) {
        return false;
      }
      decodedIndex_ = index;
    }
    const size_t bytes = rgbd::DecodedPixelBytes(PngKindOf(track.kind));
    std::vector<uint8_t>& out = pending.read->Pixels();
    if (!pending.half) {
      out = decoded_;
      return true;
    }
    const size_t width = track.size.width / 2;
    const size_t height = track.size.height / 2;
    const size_t sourcePitch = track.size.width * bytes;
    out.resize(width * height * bytes);
    uint8_t* to = out.data();
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* from = decoded_.data() + 2 * y * sourcePitch;
      for (size_t x = 0; x < width; ++x, to += bytes) std::memcpy(to, from + 2 * x * bytes, bytes);
    }
    return true;
  }

  static constexpr size_t kNoFrame = static_cast<size_t>(-1);

  const std::shared_ptr<PlaybackSource> source_;
  const size_t track_;
  VideoProfile profiles_[2];
  uint32_t profileCount_ = 2;
  // Set on the caller's thread only; each read takes its own copy of what it needs.
  uint32_t current_ = 0;

  std::deque<Pending> queue_;  // guarded by the source's mutex
  bool closing_ = false;       // guarded by the source's mutex

  // The worker's own.
  std::vector<uint8_t> decoded_;
  size_t decodedIndex_ = kNoFrame;
  Clock::time_point lastDelivered_;

  std::thread worker_;  // last: starts after everything above is made
};

class PlaybackDevice final : public CamCapture::Device, RefCounted {
 public:
  explicit PlaybackDevice(std::shared_ptr<PlaybackSource> source) : source_(std::move(source)) {}

  void* CastInterface(uint32_t) override { return nullptr; }
  void Release() override {
    if (DropRef()) delete this;
  }

  CamStatus QueryStreamInfo(int32_t index, StreamInfo* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || static_cast<size_t>(index) >= source_->TrackCount()) {
      return kStatusNothingFurther;
    }
    *out = StreamInfo{};
    out->interfaceId = kInterfaceVideoStream;
    out->imageType = ImageTypeOf(FormatOf(source_->TrackAt(static_cast<size_t>(index)).kind));
    return kStatusSuccess;
  }

  CamStatus CreateStream(int32_t index, uint32_t interfaceId, void** out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index < 0 || static_cast<size_t>(index) >= source_->TrackCount()) {
      return kStatusNothingFurther;
    }
    if (interfaceId != kInterfaceVideoStream) return kStatusUnsupported;
    *out = static_cast<CamCapture::VideoStream*>(
        new PlaybackStream(source_, static_cast<size_t>(index)));
    return kStatusSuccess;
  }

  CamStatus QueryProperty(int32_t label, float* value) override {
    if (value == nullptr) return kStatusNullArgument;
    std::lock_guard lock(source_->mutex);
    switch (label) {
      case kPropertyRealtime:
        *value = source_->realtime ? 1.0f : 0.0f;
        return kStatusSuccess;
      case kPropertyPause:
        *value = source_->paused ? 1.0f : 0.0f;
        return kStatusSuccess;
      case kPropertyFramePosition:
        *value = static_cast<float>(source_->TrackAt(source_->lastRead).position);
        return kStatusSuccess;
      case kPropertyDepthUnit:
        *value = static_cast<float>(1e6 / source_->DepthScale());
        return kStatusSuccess;
      case kPropertyNoReading:
        *value = 0.0f;
        return kStatusSuccess;
      default:
        return kStatusUnsupported;
    }
  }

  CamStatus SetProperty(int32_t label, float value) override {
    if (!std::isfinite(value)) return kStatusUnsupported;
    std::lock_guard lock(source_->mutex);
    switch (label) {
      case kPropertyRealtime:
        source_->realtime = value != 0.0f;
        break;
      case kPropertyPause:
        source_->paused = value != 0.0f;
        break;
      case kPropertyFramePosition: {
        if (value < 0.0f) return kStatusUnsupported;
        const double position = std::floor(static_cast<double>(value));
        for (size_t i = 0; i < source_->TrackCount(); ++i) {
          Track& track = source_->TrackAt(i);
          track.position =
              static_cast<size_t>(std::min(position, static_cast<double>(track.frames.size())));
          ++track.seeks;
        }
        break;
      }
      default:
        return kStatusUnsupported;
    }
    source_->ChangedLocked();
    return kStatusSuccess;
  }

 private:
  ~PlaybackDevice() = default;
  const std::shared_ptr<PlaybackSource> source_;
};

class PlaybackCapture final : public CamCapture, RefCounted {
 public:
  explicit PlaybackCapture(std::shared_ptr<PlaybackSource> source) : source_(std::move(source)) {}

  void* CastInterface(uint32_t id) override {
    return id == kInterfaceCapture ? static_cast<CamCapture*>(this) : nullptr;
  }
  void Release() override {
    if (DropRef()) delete this;
  }

  CamStatus QueryDeviceInfo(int32_t index, DeviceInfo* out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index != 0) return kStatusNothingFurther;
    *out = DeviceInfo{};
    const std::u16string name = u"depthscope playback: " +
                                Utf8ToUtf16(source_->Folder()).value_or(u"(folder name not UTF-8)");
    const size_t units = std::min(name.size(), std::size(out->name) - 1);
    std::copy_n(name.begin(), units, out->name);
    return kStatusSuccess;
  }

  CamStatus CreateDevice(int32_t index, Device** out) override {
    if (out == nullptr) return kStatusNullArgument;
    if (index != 0) return kStatusNothingFurther;
    *out = new PlaybackDevice(source_);
    return kStatusSuccess;
  }

 private:
  ~PlaybackCapture() = default;
  const std::shared_ptr<PlaybackSource> source_;
};

}  // namespace

CamCapture* CreatePlaybackCapture(std::shared_ptr<PlaybackSource> source) {
  return new PlaybackCapture(std::move(source));
}

}  // namespace depthscope::playback
