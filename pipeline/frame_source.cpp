#include "pipeline/frame_source.h"

#include <utility>

#include "capture/recording/frame_recorder.h"
#include "capture/util_capture_file.h"
#include "pipeline/session_failure.h"

namespace depthscope {

namespace {

// Depth is locked in its own format; colour as BGRA, four bytes per pixel.
constexpr uint32_t kDepthLockFormat = 0;
constexpr uint32_t kColourLockFormat = kFormatColorBgra;
constexpr double kMillimetresPerMetre = 1000.0;

}  // namespace

DepthColourSource::DepthColourSource(const char16_t* fileName, SourceStreams streams,
                                     std::FILE* diagnostics,
                                     std::shared_ptr<recording::FrameRecorder> recorder)
    : streams(streams), playbackDiagnostics(diagnostics) {
  if (streams.depth) depthPipeline = std::make_unique<UtilPipeline>(nullptr, fileName, false);
  if (streams.colour) colourPipeline = std::make_unique<UtilPipeline>(nullptr, fileName, false);
  // One recorder for both: one recording, one summary; and each problem of the recording both
  // play back reported once. Without a session there is no capture, and set-up reports why.
  for (UtilPipeline* pipeline : {depthPipeline.get(), colourPipeline.get()}) {
    if (UtilCaptureFile* capture = Playback(pipeline)) {
      capture->ReportInto(playbackDiagnostics.File());
      if (recorder) capture->RecordInto(recorder);
    }
  }
}

DepthColourSource::~DepthColourSource() {
  Close();
}

std::optional<SetupFailure> DepthColourSource::Setup() {
  auto failure = [](UtilPipeline& pipeline, const char* kind, uint32_t format,
                    const StreamSize& size) {
    return DescribeSetupFailure(pipeline.GetSession() != nullptr, kind, format, size.width,
                                size.height, size.framesPerSecond);
  };
  auto status = [](UtilPipeline& pipeline) {
    return pipeline.GetSession() == nullptr ? kStatusFailed : kStatusLocateFailed;
  };
  // Narrowed before location: the chosen device and rates; a pipeline without a session has
  // no capture and fails below.
  auto narrow = [this](UtilPipeline* pipeline, uint32_t imageType, const StreamSize& mode) {
    UtilCapture* capture = pipeline->GetCapture();
    if (capture == nullptr) return;
    capture->SetDevicePositionFilter(streams.devicePosition);
    capture->SetFrameRateFilter(imageType, mode.framesPerSecond);
  };
  if (depthPipeline) narrow(depthPipeline.get(), kImageTypeDepth, *streams.depth);
  if (colourPipeline) narrow(colourPipeline.get(), kImageTypeColor, *streams.colour);
  if (depthPipeline) {
    depthPipeline->RequestImage(kDepthRequestFormat, static_cast<uint32_t>(streams.depth->width),
                                static_cast<uint32_t>(streams.depth->height));
  }
  if (colourPipeline) {
    colourPipeline->RequestImage(kColourRequestFormat, static_cast<uint32_t>(streams.colour->width),
                                 static_cast<uint32_t>(streams.colour->height));
  }
  if (depthPipeline && !depthPipeline->Initialize()) {
    SetupFailure result{{failure(*depthPipeline, "depth", kDepthRequestFormat, *streams.depth)},
                        status(*depthPipeline)};
    // The colour pipeline is not initialised; when it has no session either, that is a
    // failure of its own worth naming.
    if (colourPipeline && colourPipeline->GetSession() == nullptr) {
      result.lines.push_back(
          failure(*colourPipeline, "colour", kColourRequestFormat, *streams.colour));
    }
    return result;
  }
  if (colourPipeline && !colourPipeline->Initialize()) {
    return SetupFailure{{failure(*colourPipeline, "colour", kColourRequestFormat, *streams.colour)},
                        status(*colourPipeline)};
  }
  return std::nullopt;
}

DepthColourSource::Read DepthColourSource::ReadFrame(
    Stream stream, bool wait, const std::function<void(const LockedImage&)>& reader) {
  UtilPipeline* pipeline = Pipeline(stream);
  if (pipeline == nullptr) return Read::kEnded;
  if (!pipeline->FetchFrame(wait)) {
    return pipeline->IsAtEndOfStream() ? Read::kEnded : Read::kNone;
  }
  const bool depth = stream == Stream::kDepth;
  CamImage* image = pipeline->GetImage(depth ? kDepthRequestFormat : kColourRequestFormat);
  if (image == nullptr) {
    pipeline->FinishFrame();
    return Read::kNoImage;
  }
  // A lost device's image cannot be locked; the next fetch tries the device again.
  if (pipeline->IsDeviceLost()) return Read::kLost;
  ImagePlanes planes{};
  if (image->LockImageData(kAccessRead, 0, depth ? kDepthLockFormat : kColourLockFormat, &planes) <
      0) {
    return Read::kNotLocked;
  }
  reader({image, planes.planes[0], planes.pitches[0]});
  image->UnlockImageData(&planes);
  pipeline->FinishFrame();
  return Read::kFrame;
}

void DepthColourSource::Drop(Stream stream) {
  if (UtilPipeline* pipeline = Pipeline(stream)) pipeline->FinishFrame();
}

bool DepthColourSource::DeviceLost(Stream stream) {
  UtilPipeline* pipeline = Pipeline(stream);
  return pipeline != nullptr && pipeline->IsDeviceLost();
}

UtilCaptureFile* DepthColourSource::Playback(UtilPipeline* pipeline) {
  // The pipeline's capture front end is always a UtilCaptureFile (util_pipeline_raw.h).
  return pipeline == nullptr ? nullptr : static_cast<UtilCaptureFile*>(pipeline->GetCapture());
}

void DepthColourSource::SetRealtime(bool realtime) {
  for (UtilPipeline* pipeline : {depthPipeline.get(), colourPipeline.get()}) {
    if (UtilCaptureFile* capture = Playback(pipeline)) capture->SetRealtime(realtime);
  }
}

void DepthColourSource::SetPause(bool pause) {
  for (UtilPipeline* pipeline : {depthPipeline.get(), colourPipeline.get()}) {
    if (UtilCaptureFile* capture = Playback(pipeline)) capture->SetPause(pause);
  }
}

void DepthColourSource::SetFrameIndex(int32_t frameIndex) {
  for (UtilPipeline* pipeline : {depthPipeline.get(), colourPipeline.get()}) {
    if (UtilCaptureFile* capture = Playback(pipeline)) capture->SetFrameIndex(frameIndex);
  }
}

int32_t DepthColourSource::QueryFrameIndex() {
  UtilCaptureFile* capture = Playback(depthPipeline.get());
  return capture == nullptr ? kStatusNothingFurther : capture->QueryFrameIndex();
}

int32_t DepthColourSource::QueryFrameCount() {
  UtilCaptureFile* capture = Playback(depthPipeline.get());
  return capture == nullptr ? kStatusNothingFurther : capture->QueryFrameCount();
}

std::u16string DepthColourSource::DeviceName(Stream stream) {
  UtilPipeline* pipeline = Pipeline(stream);
  if (pipeline == nullptr || pipeline->GetCapture() == nullptr) return {};
  return std::u16string(pipeline->GetCapture()->GetDeviceName());
}

double DepthColourSource::DepthSamplesPerMetre() {
  UtilCapture* capture = depthPipeline ? depthPipeline->GetCapture() : nullptr;
  CamCapture::Device* device = capture != nullptr ? capture->GetDevice() : nullptr;
  float micrometres = 0.0f;
  if (device != nullptr && device->QueryProperty(kPropertyDepthUnit, &micrometres) >= 0 &&
      micrometres > 0.0f) {
    return 1e6 / micrometres;
  }
  return kMillimetresPerMetre;
}

void DepthColourSource::Close() {
  colourPipeline.reset();
  depthPipeline.reset();
}

}  // namespace depthscope
