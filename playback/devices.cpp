#include "playback/devices.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "playback/frame_files.h"
#include "playback/stream.h"
#include "provider_kit/half_size.h"
#include "runtime/utf.h"

namespace depthscope::playback {

namespace {

uint32_t FormatOf(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? kFormatDepth : kFormatColorBgra;
}

class PlaybackDevice final : public kit::DeviceBackend {
 public:
  explicit PlaybackDevice(std::shared_ptr<PlaybackSource> source) : source_(std::move(source)) {}

  // Each track at the recording's size and, unless a side is one sample, at half of it.
  std::vector<std::vector<kit::StreamProfile>> Streams() const override {
    std::vector<std::vector<kit::StreamProfile>> streams;
    for (size_t i = 0; i < source_->TrackCount(); ++i) {
      const Track& t = source_->TrackAt(i);
      const uint32_t format = FormatOf(t.kind);
      const uint32_t bytes = rgbd::DecodedPixelBytes(PngKindOf(t.kind));
      kit::StreamProfile full{t.size.width, t.size.height, format,
                              static_cast<int32_t>(t.size.width * bytes), t.frameRate};
      full.calibration = t.calibration;
      streams.push_back(kit::FullAndHalf(full));
    }
    return streams;
  }

  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    *out = std::make_unique<PlaybackStream>(source_, index);
    return kStatusSuccess;
  }

  CamStatus QueryProperty(int32_t label, float* value) override {
    std::lock_guard lock(source_->mutex);
    switch (label) {
      case kPropertyPlaybackRealtime:
        *value = source_->realtime ? 1.0f : 0.0f;
        return kStatusSuccess;
      case kPropertyPlaybackPause:
        *value = source_->paused ? 1.0f : 0.0f;
        return kStatusSuccess;
      case kPropertyPlaybackFrameIndex:
        *value = static_cast<float>(source_->TrackAt(source_->lastRead).position);
        return kStatusSuccess;
      case kPropertyPlaybackFrameCount:
        for (size_t i = 0; i < source_->TrackCount(); ++i) {
          const Track& track = source_->TrackAt(i);
          if (track.kind != rgbd::StreamKind::kDepth) continue;
          *value = static_cast<float>(track.frames->Size());
          return kStatusSuccess;
        }
        return kStatusUnsupported;
      default:
        return kStatusUnsupported;
    }
  }

  kit::DepthUnits Depth() const override {
    return {static_cast<float>(1e6 / source_->DepthScale()), 0.0f};
  }

  CamStatus SetProperty(int32_t label, float value) override {
    if (!std::isfinite(value)) return kStatusUnsupported;
    std::lock_guard lock(source_->mutex);
    switch (label) {
      case kPropertyPlaybackRealtime:
        source_->realtime = value != 0.0f;
        break;
      case kPropertyPlaybackPause:
        source_->paused = value != 0.0f;
        break;
      case kPropertyPlaybackFrameIndex: {
        if (value < 0.0f) return kStatusUnsupported;
        const double position = std::floor(static_cast<double>(value));
        for (size_t i = 0; i < source_->TrackCount(); ++i) {
          Track& track = source_->TrackAt(i);
          track.position =
              static_cast<size_t>(std::min(position, static_cast<double>(track.frames->Size())));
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
  const std::shared_ptr<PlaybackSource> source_;
};

class PlaybackFolder final : public kit::CaptureBackend {
 public:
  explicit PlaybackFolder(std::shared_ptr<PlaybackSource> source) : source_(std::move(source)) {}

  int32_t DeviceCount() const override { return 1; }
  std::u16string DeviceName(int32_t) const override {
    return u"depthscope playback: " +
           Utf8ToUtf16(source_->Folder()).value_or(u"(folder name not UTF-8)");
  }
  CamStatus OpenDevice(int32_t, std::shared_ptr<kit::DeviceBackend>* out) override {
    *out = std::make_shared<PlaybackDevice>(source_);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<PlaybackSource> source_;
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakePlaybackFolder(std::shared_ptr<PlaybackSource> source) {
  return std::make_shared<PlaybackFolder>(std::move(source));
}

}  // namespace depthscope::playback
