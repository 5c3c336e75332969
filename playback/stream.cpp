#include "playback/stream.h"

#include <thread>

#include "playback/frame_files.h"
#include "provider_kit/frame_pace.h"
#include "provider_kit/half_size.h"
#include "runtime/capture_time.h"

namespace depthscope::playback {

namespace {

// Timestamps are outside input: a distance the clock cannot hold saturates.
Clock::duration Seconds(double seconds) {
  return kit::PaceDuration(seconds);
}

}  // namespace

void PlaybackStream::Start() {
  worker_ = std::thread([this] { Work(); });
}

CamStatus PlaybackStream::BeginRead(kit::PendingRead& read) {
  {
    std::lock_guard lock(source_->mutex);
    queue_.PushBack(std::move(read));
  }
  source_->changed.notify_all();
  return kStatusSuccess;
}

bool PlaybackStream::CutReadsShort() {
  kit::ReadQueue cut;
  {
    std::lock_guard lock(source_->mutex);
    cut.TakeAll(queue_);
    ++cuts_;
  }
  source_->changed.notify_all();
  cut.CutShort();
  return true;
}

void PlaybackStream::Stop() {
  {
    std::lock_guard lock(source_->mutex);
    closing_ = true;
  }
  source_->changed.notify_all();
  worker_.join();
}

void PlaybackStream::Work() {
  std::unique_lock lock(source_->mutex);
  for (;;) {
    source_->changed.wait(lock, [this] { return closing_ || !queue_.Empty(); });
    if (queue_.Empty()) return;
    kit::PendingRead read = queue_.PopFront();
    const CamStatus status = closing_ ? kStatusNothingFurther : Serve(lock, read);
    lock.unlock();
    read.Complete(status);
    lock.lock();
  }
}

CamStatus PlaybackStream::Serve(std::unique_lock<std::mutex>& lock, const kit::PendingRead& read) {
  Track& track = source_->TrackAt(track_);
  source_->lastRead = track_;
  const uint64_t cuts = cuts_;
  for (;;) {
    if (track.position >= track.frames->Size()) return kStatusNothingFurther;
    const size_t index = track.position;
    if (track.bad[index]) {
      ++track.position;
      continue;
    }
    const uint64_t seeks = track.seeks;
    const std::string path =
        rgbd::PathIn(source_->Folder(), std::string(track.frames->File(index)));
    lock.unlock();
    std::string error;
    const bool loaded = Load(path, index, read, &error);
    lock.lock();
    if (!loaded) {
      track.bad[index] = true;
      track.ReportSkipped(error, source_->Diagnostics());
    }
    if (track.seeks != seeks) continue;  // moved while decoding: serve the new position
    if (!loaded) {
      ++track.position;
      continue;
    }
    if (!source_->paused) ++track.position;
    if (!Pace(lock, track, track.frames->Stamp(index), cuts)) {
      // Not delivered: unless the position moved meanwhile, the next read delivers it.
      if (track.seeks == seeks && track.position == index + 1) track.position = index;
      return kStatusCutShort;
    }
    // The recorded stamp, not the time it was played: a copy then matches the original.
    read.SetCaptureTime(CaptureTimeFromSeconds(track.frames->Stamp(index), kClockWall));
    return kStatusSuccess;
  }
}

bool PlaybackStream::Pace(std::unique_lock<std::mutex>& lock, Track& track, double stamp,
                          uint64_t cuts) {
  for (;;) {
    if (cuts_ != cuts) return false;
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
        lock, due, [&] { return closing_ || cuts_ != cuts || source_->generation != generation; });
    if (!changed) break;
  }
  lastDelivered_ = Clock::now();
  return true;
}

bool PlaybackStream::Load(const std::string& path, size_t index, const kit::PendingRead& read,
                          std::string* error) {
  const Track& track = source_->TrackAt(track_);  // its size and kind never change
  if (decodedIndex_ != index) {
    decodedIndex_ = kNoFrame;
    if (!DecodeFrame(track.files, path, track.kind, track.size, &decoded_, error)) {
      return false;
    }
    decodedIndex_ = index;
  }
  const size_t bytes = rgbd::DecodedPixelBytes(PngKindOf(track.kind));
  const kit::StreamProfile& profile = read.Profile();
  const size_t sourcePitch = track.size.width * bytes;
  kit::SampleFrame(profile.format, decoded_.data(), sourcePitch, profile.width, profile.height,
                   profile.width == track.size.width ? 1 : kit::kHalfStep, read.Frame(),
                   static_cast<size_t>(profile.pitch));
  return true;
}

}  // namespace depthscope::playback
