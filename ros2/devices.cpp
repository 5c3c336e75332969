/*
 * Presents an opened camera subscription to the provider kit as a single device. The capture
 * backend makes a device on request, the device builds its profiles once from the first images,
 * and each opened stream gets the shared subscription together with its kind and profiles.
 * Subscription ownership is shared down this chain, while the diagnostics file is only borrowed
 * and must outlive it.
 */
#include "ros2/devices.h"

#include <string>

#include "provider_kit/frame_formats.h"
#include "provider_kit/half_size.h"
#include "ros2/stream.h"
#include "runtime/utf.h"

namespace depthscope::ros2 {

namespace {

constexpr ImageKind kKinds[] = {ImageKind::kDepth, ImageKind::kColour};

uint32_t FormatOf(ImageKind kind) {
  return kind == ImageKind::kDepth ? kFormatDepth : kFormatColorRgb24;
}

// kinds_ and streams_ grow together, so one index serves both. If only colour brought an image,
// colour is stream 0.
class PublishedDevice final : public kit::DeviceBackend {
 public:
  PublishedDevice(std::shared_ptr<CameraSubscription> camera, std::FILE* diagnostics)
      : camera_(std::move(camera)), diagnostics_(diagnostics) {
    for (ImageKind kind : kKinds) {
      const CameraSubscription::FirstImage& first = camera_->First(kind);
      if (!first.Seen()) continue;
      const uint32_t format = FormatOf(kind);
      kit::StreamProfile full{first.width, first.height, format,
                              kit::PackedPitch(format, first.width), 30.0f};
      // A snapshot taken when the device is made; set before FullAndHalf, which derives the
      // profile list from this one.
      full.calibration = camera_->LatestCalibration(kind, first.width, first.height);
      kinds_.push_back(kind);
      streams_.push_back(kit::FullAndHalf(full));
    }
  }

  std::vector<std::vector<kit::StreamProfile>> Streams() const override { return streams_; }

  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    // Guards both vectors below, which have the same length.
    if (index >= streams_.size()) return kStatusFailed;
    *out = std::make_unique<Ros2Stream>(camera_, kinds_[index], streams_[index], diagnostics_);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<CameraSubscription> camera_;
  std::FILE* const diagnostics_;
  std::vector<ImageKind> kinds_;
  std::vector<std::vector<kit::StreamProfile>> streams_;
};

class PublishedCamera final : public kit::CaptureBackend {
 public:
  PublishedCamera(std::shared_ptr<CameraSubscription> camera, std::FILE* diagnostics)
      : camera_(std::move(camera)), diagnostics_(diagnostics) {}

  int32_t DeviceCount() const override { return 1; }
  std::u16string DeviceName(int32_t) const override {
    return u"ros2: " + Utf8ToUtf16(camera_->Namespace()).value_or(u"(namespace not UTF-8)");
  }
  // Each call builds a new device and so looks up the calibrations again, over the same
  // subscription.
  CamStatus OpenDevice(int32_t, std::shared_ptr<kit::DeviceBackend>* out) override {
    *out = std::make_shared<PublishedDevice>(camera_, diagnostics_);
    return kStatusSuccess;
  }

 private:
  const std::shared_ptr<CameraSubscription> camera_;
  std::FILE* const diagnostics_;
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakePublishedCamera(std::shared_ptr<CameraSubscription> camera,
                                                         std::FILE* diagnostics) {
  return std::make_shared<PublishedCamera>(std::move(camera), diagnostics);
}

}  // namespace depthscope::ros2
