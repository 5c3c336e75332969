#include "python/frame_source.h"

#include <cstring>

#include "capture/recording/recording_stamp.h"
#include "imaging/image_ops.h"
#include "pipeline/aligned_depth_refusal.h"
#include "pipeline/device_choice.h"
#include "python/capture_error.h"
#include "python/frame_copy.h"
#include "runtime/cam_labels.h"
#include "runtime/cam_status.h"
#include "runtime/capture_time.h"
#include "runtime/utf.h"

namespace depthscope::python {

namespace {

using Stream = DepthColourSource::Stream;
using Read = DepthColourSource::Read;

}  // namespace

FrameSource::FrameSource(const std::string& fileName, std::optional<StreamSize> depth,
                         std::optional<StreamSize> colour, std::optional<StreamSize> infrared,
                         const std::string& device, bool alignedDepth) {
  const std::optional<std::u16string> name = Utf8ToUtf16(fileName);
  if (!name)
    throw CaptureError("depthscope: the folder name '" + fileName + "' is not UTF-8",
                       kStatusFailed);
  SourceStreams streams{depth, colour, infrared};
  if (!device.empty()) {
    const DeviceChoice choice = ChooseDeviceOfRuntime(device, streams);
    if (!choice.refusal.empty()) throw CaptureError(choice.refusal, kStatusLocateFailed);
    streams.devicePosition = choice.position;
  }
  streams.alignedDepth = alignedDepth;
  // Playback's problems go to standard error, each line once.
  source =
      std::make_unique<DepthColourSource>(name->empty() ? nullptr : name->c_str(), streams, stderr);
  if (const std::optional<SetupFailure> failure = source->Setup()) {
    std::string message;
    for (const std::string& line : failure->lines) {
      if (!message.empty()) message += '\n';
      message += line;
    }
    Close();
    throw CaptureError(message, failure->status);
  }
  if (alignedDepth) {
    if (std::optional<std::string> refusal = UnalignedDepthRefusal(*source, "aligned_depth=True")) {
      Close();
      throw CaptureError(*refusal, kStatusFailed);
    }
  }
}

FrameSource::~FrameSource() {
  Close();
}

void FrameSource::SetRealtime(bool realtime) {
  std::lock_guard<std::mutex> hold(mutex);
  if (source) source->SetRealtime(realtime);
}

std::optional<StreamCalibration> FrameSource::Calibration(Stream stream) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!source || source->Pipeline(stream) == nullptr) return std::nullopt;
  std::optional<StreamCalibration> calibration = source->Calibration(stream);
  if (calibration && stream == Stream::kDepth && !(calibration->metresPerUnit > 0)) {
    calibration->metresPerUnit = static_cast<float>(1.0 / source->DepthSamplesPerMetre());
  }
  return calibration;
}

FetchOutcome FrameSource::Next(CapturedFrame& frame) {
  std::lock_guard<std::mutex> hold(mutex);
  if (!source) return FetchOutcome::kEnded;
  for (const Stream stream : {Stream::kDepth, Stream::kColour, Stream::kInfrared}) {
    if (source->Pipeline(stream) == nullptr) continue;
    const FetchOutcome outcome = Take(stream, frame);
    if (outcome != FetchOutcome::kFrame) return outcome;
  }
  lost.store(false, std::memory_order_release);
  frame.index = delivered++;
  return FetchOutcome::kFrame;
}

FetchOutcome FrameSource::Take(Stream stream, CapturedFrame& frame) {
  const bool depthStream = stream == Stream::kDepth;
  bool copied = false;
  const Read read = source->ReadFrame(stream, true, [&](const LockedImage& image) {
    ImageInfo info{};
    if (image.pixels == nullptr || image.image->QueryImageInfo(&info) < 0) return;
    const auto width = static_cast<int32_t>(info.width);
    const auto height = static_cast<int32_t>(info.height);
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (stream == Stream::kInfrared) {
      copied = CopyInfrared(image, info, frame);
      return;
    }
    if (depthStream) {
      frame.depth = depthBuffers->Take(pixels);
      imaging::CopyPlane16(reinterpret_cast<const uint16_t*>(image.pixels), image.pitch,
                           frame.depth.get(), width * 2, width, height);
      frame.depthWidth = width;
      frame.depthHeight = height;
      frame.depthTime = CaptureSeconds(image.time);
      frame.depthClock = image.time.clock;
      frame.depthRecordingStamp = recording::RecordingStamp(image.time, image.fetched);
    } else {
      frame.colour = colourBuffers->Take(pixels * 3);
      BgraToRgb(image.pixels, image.pitch, frame.colour.get(), width, height);
      frame.colourWidth = width;
      frame.colourHeight = height;
      frame.colourTime = CaptureSeconds(image.time);
      frame.colourClock = image.time.clock;
      frame.colourRecordingStamp = recording::RecordingStamp(image.time, image.fetched);
    }
    copied = true;
  });
  switch (read) {
    case Read::kFrame:
      return copied ? FetchOutcome::kFrame : FetchOutcome::kNone;
    case Read::kEnded:
      return FetchOutcome::kEnded;
    case Read::kNoImage:
    case Read::kLost:
      // Lost: the pipeline paused in its fetch, so that a caller polling does not spin.
      lost.store(source->DeviceLost(stream), std::memory_order_release);
      return FetchOutcome::kNone;
    case Read::kNotLocked:
      source->Drop(stream);
      return FetchOutcome::kNone;
    case Read::kNone:
      return FetchOutcome::kNone;
  }
  return FetchOutcome::kNone;
}

bool FrameSource::CopyInfrared(const LockedImage& image, const ImageInfo& info,
                               CapturedFrame& frame) {
  const auto width = static_cast<int32_t>(info.width);
  const auto height = static_cast<int32_t>(info.height);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (info.format == kFormatIrGrey16) {
    frame.ir16 = depthBuffers->Take(pixels);
    imaging::CopyPlane16(reinterpret_cast<const uint16_t*>(image.pixels), image.pitch,
                         frame.ir16.get(), width * 2, width, height);
  } else if (info.format == kFormatIrGrey8) {
    frame.ir8 = colourBuffers->Take(pixels);
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(frame.ir8.get() + static_cast<size_t>(y) * width,
                  image.pixels + static_cast<size_t>(y) * image.pitch, static_cast<size_t>(width));
    }
  } else {
    return false;
  }
  frame.irWidth = width;
  frame.irHeight = height;
  frame.irTime = CaptureSeconds(image.time);
  frame.irClock = image.time.clock;
  return true;
}

std::vector<DeviceControl> FrameSource::Controls() {
  std::lock_guard<std::mutex> hold(mutex);
  return source ? source->Controls() : std::vector<DeviceControl>{};
}

ControlSetResult FrameSource::SetControl(std::string_view name, float value) {
  std::lock_guard<std::mutex> hold(mutex);
  return source ? source->SetControl(name, value) : SetDeviceControl(nullptr, name, value);
}

void FrameSource::Close() {
  std::lock_guard<std::mutex> hold(mutex);
  source.reset();
}

}  // namespace depthscope::python
