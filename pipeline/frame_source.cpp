/*
 * Runs up to three capture pipelines, for depth, colour and infrared, from a live camera or a
 * recording, and hands out their frames one at a time. The constructor makes the pipelines for the
 * wanted streams; Setup requests their images and initialises them, and has to succeed before
 * ReadFrame is of use. ReadFrame fetches a frame, locks its image and calls the reader.
 * Calibration combines what a stream tells with a calibration supplied by the caller or looked up
 * by device name. Reopen rebuilds the pipelines for another device position.
 */
#include "pipeline/frame_source.h"

#include <array>
#include <utility>

#include "capture/recording/frame_recorder.h"
#include "capture/stream_calibration_query.h"
#include "capture/util_capture_file.h"
#include "pipeline/session_failure.h"
#include "runtime/capture_time.h"
#include "runtime/stream_calibration.h"

namespace depthscope {

namespace {

// Depth is locked in its own format; colour as BGRA, four bytes per pixel; infrared in its
// own grey format unless asked for as BGRA.
constexpr uint32_t kDepthLockFormat = kFormatOwn;
constexpr uint32_t kColourLockFormat = kFormatColorBgra;
constexpr uint32_t kInfraredLockFormat = 0;
constexpr double kMillimetresPerMetre = 1000.0;

}  // namespace

// The file name is copied because Reopen builds the pipelines again from it. Nothing is
// initialised here, so a failure to open shows up in Setup, not in the constructor.
DepthColourSource::DepthColourSource(const char16_t* fileName, SourceStreams streams,
                                     std::FILE* diagnostics,
                                     std::shared_ptr<recording::FrameRecorder> recorder)
    : streams(streams),
      fileName(fileName != nullptr ? std::optional<std::u16string>(fileName) : std::nullopt),
      recorder(std::move(recorder)),
      liveCamera(fileName == nullptr),
      playbackDiagnostics(diagnostics) {
  MakePipelines();
}

// A stream that is not wanted keeps a null pipeline. The constructor and Reopen both come here, so
// new captures also get their reporting and recording attached.
void DepthColourSource::MakePipelines() {
  const char16_t* file = fileName ? fileName->c_str() : nullptr;
  if (streams.depth) depthPipeline = std::make_unique<UtilPipeline>(nullptr, file, false);
  if (streams.colour) colourPipeline = std::make_unique<UtilPipeline>(nullptr, file, false);
  if (streams.infrared) infraredPipeline = std::make_unique<UtilPipeline>(nullptr, file, false);
  // One recorder for all: one recording, one summary; and each problem of the recording all
  // play back reported once. Without a session there is no capture, and set-up reports why.
  for (UtilPipeline* pipeline : Pipelines()) {
    if (UtilCaptureFile* capture = Playback(pipeline)) {
      capture->ReportInto(playbackDiagnostics.File());
      if (recorder) capture->RecordInto(recorder);
    }
  }
}

DepthColourSource::~DepthColourSource() {
  Close();
}

// The old pipelines are destroyed before new ones are made, so the two sets do not compete for a
// camera. After a failure the new pipelines stay until the next Reopen or destruction.
std::optional<SetupFailure> DepthColourSource::Reopen(int32_t devicePosition) {
  Close();
  streams.devicePosition = devicePosition;
  MakePipelines();
  return Setup();
}

// The order is fixed: filters on the captures, then image requests, then Initialize, which has to
// know both when it looks for a stream. An empty result is success; otherwise it holds the lines
// to show and a status.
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
  // The capture is tested again because narrow returns quietly when there is none, and the failure
  // is then reported by Initialize below.
  if (depthPipeline && streams.alignedDepth && depthPipeline->GetCapture() != nullptr)
    depthPipeline->GetCapture()->SetDevicePropertyFilter(kPropertyDepthRegistration, 1.0f);
  if (colourPipeline) narrow(colourPipeline.get(), kImageTypeColor, *streams.colour);
  if (depthPipeline) {
    depthPipeline->RequestImage(kDepthRequestFormat, static_cast<uint32_t>(streams.depth->width),
                                static_cast<uint32_t>(streams.depth->height));
  }
  if (colourPipeline) {
    colourPipeline->RequestImage(kColourRequestFormat, static_cast<uint32_t>(streams.colour->width),
                                 static_cast<uint32_t>(streams.colour->height));
  }
  if (infraredPipeline) {
    infraredPipeline->RequestImage(kInfraredRequestFormat,
                                   static_cast<uint32_t>(streams.infrared->width),
                                   static_cast<uint32_t>(streams.infrared->height));
  }
  // The streams after depth, in the order they are set up.
  struct Later {
    UtilPipeline* pipeline;
    const char* kind;
    uint32_t format;
    // Refers to the optional inside streams instead of copying it. It is dereferenced only once
    // pipeline is known to be non-null, since a pipeline is made only for a stream with a size.
    const std::optional<StreamSize>& size;
  };
  const Later later[] = {
      {colourPipeline.get(), "colour", kColourRequestFormat, streams.colour},
      {infraredPipeline.get(), "infrared", kInfraredRequestFormat, streams.infrared},
  };
  if (depthPipeline && !depthPipeline->Initialize()) {
    SetupFailure result{{failure(*depthPipeline, "depth", kDepthRequestFormat, *streams.depth)},
                        status(*depthPipeline)};
    // The other pipelines are not initialised; one without a session either is a failure of
    // its own worth naming.
    for (const Later& l : later) {
      // A pipeline that does have a session was simply not tried, so naming it would blame it for
      // depth's failure.
      if (l.pipeline != nullptr && l.pipeline->GetSession() == nullptr)
        result.lines.push_back(failure(*l.pipeline, l.kind, l.format, *l.size));
    }
    return result;
  }
  for (const Later& l : later) {
    if (l.pipeline != nullptr && !l.pipeline->Initialize())
      return SetupFailure{{failure(*l.pipeline, l.kind, l.format, *l.size)}, status(*l.pipeline)};
  }
  // The lookup goes by device name, so it waits until the pipelines are initialised; playback from
  // a file skips it.
  if (calibrationLookup && liveCamera) {
    for (const Stream stream : {Stream::kDepth, Stream::kColour}) {
      std::optional<StreamCalibration>& given =
          stream == Stream::kDepth ? givenDepthCalibration : givenColourCalibration;
      // A calibration already present wins, so one set by UseCalibration before Setup is not
      // overwritten.
      if (Pipeline(stream) != nullptr && !given)
        given = calibrationLookup(DeviceName(stream), stream);
    }
  }
  return std::nullopt;
}

namespace {

CamCapture::Device* LocatedDevice(UtilPipeline* pipeline) {
  UtilCapture* capture = pipeline != nullptr ? pipeline->GetCapture() : nullptr;
  return capture != nullptr ? capture->GetDevice() : nullptr;
}

}  // namespace

std::vector<DeviceControl> DepthColourSource::Controls() {
  for (UtilPipeline* pipeline : Pipelines()) {
    if (CamCapture::Device* device = LocatedDevice(pipeline)) return ListDeviceControls(device);
  }
  return {};
}

// Sets the control on every located device but returns the first one's result, in the order depth,
// colour, infrared. With no device, the call with null supplies the result.
ControlSetResult DepthColourSource::SetControl(std::string_view name, float value) {
  std::optional<ControlSetResult> first;
  for (UtilPipeline* pipeline : Pipelines()) {
    CamCapture::Device* device = LocatedDevice(pipeline);
    if (device == nullptr) continue;
    ControlSetResult result = SetDeviceControl(device, name, value);
    if (!first) first = std::move(result);
  }
  if (first) return *first;
  return SetDeviceControl(nullptr, name, value);
}

// Calls reader at most once, and only when the result is kFrame. A stream without a pipeline reads
// as ended; a fetch that yields nothing is kEnded at the end of the stream and kNone otherwise.
DepthColourSource::Read DepthColourSource::ReadFrame(
    Stream stream, bool wait, const std::function<void(const LockedImage&)>& reader) {
  UtilPipeline* pipeline = Pipeline(stream);
  if (pipeline == nullptr) return Read::kEnded;
  if (!pipeline->FetchFrame(wait)) {
    return pipeline->IsAtEndOfStream() ? Read::kEnded : Read::kNone;
  }
  const CaptureTime fetched = WallClockNow();
  // Colour's formats are the starting values; depth and infrared replace them. The request format
  // has to be the one Setup passed to RequestImage, or GetImage would look for an image nobody
  // requested.
  uint32_t requestFormat = kColourRequestFormat;
  uint32_t lockFormat = kColourLockFormat;
  if (stream == Stream::kDepth) {
    requestFormat = kDepthRequestFormat;
    lockFormat = kDepthLockFormat;
  } else if (stream == Stream::kInfrared) {
    requestFormat = kInfraredRequestFormat;
    lockFormat = streams.infraredAsBgra ? kFormatColorBgra : kInfraredLockFormat;
  }
  CamImage* image = pipeline->GetImage(requestFormat);
  if (image == nullptr) {
    pipeline->FinishFrame();
    return Read::kNoImage;
  }
  // A lost device's image cannot be locked; the next fetch tries the device again.
  if (pipeline->IsDeviceLost()) return Read::kLost;
  ImagePlanes planes{};
  if (image->LockImageData(kAccessRead, 0, lockFormat, &planes) < 0) {
    return Read::kNotLocked;
  }
  // The reader runs while the image is locked. The plane pointer is for use during the call only,
  // since the unlock follows it; pixels to be kept must be copied.
  reader({image, planes.planes[0], planes.pitches[0], CaptureTimeOr(image, fetched), fetched});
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

// The setting is held by the captures, not by this object, so pipelines made by a later Reopen
// start without it.
void DepthColourSource::SetRealtime(bool realtime) {
  for (UtilPipeline* pipeline : Pipelines()) {
    if (UtilCaptureFile* capture = Playback(pipeline)) capture->SetRealtime(realtime);
  }
}

void DepthColourSource::SetPause(bool pause) {
  for (UtilPipeline* pipeline : Pipelines()) {
    if (UtilCaptureFile* capture = Playback(pipeline)) capture->SetPause(pause);
  }
}

void DepthColourSource::SetFrameIndex(int32_t frameIndex) {
  for (UtilPipeline* pipeline : Pipelines()) {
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

// Turns the device's unit in micrometres into samples per metre: 1000 gives 1e6 / 1000 = 1000, and
// 100 gives 10000. With no device, or no positive unit, it assumes millimetres.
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

std::optional<StreamCalibration> DepthColourSource::Calibration(Stream stream) {
  UtilPipeline* pipeline = Pipeline(stream);
  UtilCapture* capture = pipeline != nullptr ? pipeline->GetCapture() : nullptr;
  CamCapture::VideoStream* located =
      capture != nullptr ? capture->GetLocatedVideoStream(0, 0) : nullptr;
  if (located == nullptr) return std::nullopt;
  const std::optional<StreamCalibration> told = QueryStreamCalibration(located);
  // Calibration files are given for depth and colour only.
  if (stream == Stream::kInfrared) return told;
  const std::optional<StreamCalibration>& given =
      stream == Stream::kDepth ? givenDepthCalibration : givenColourCalibration;
  if (!given) return told;
  VideoProfile profile{};
  // A given calibration is applied for the current frame size; when that cannot be learnt, none is
  // returned.
  if (located->QueryProfile(kCurrentProfile, &profile) < 0) return std::nullopt;
  StreamCalibration used =
      AppliedCalibration(*given, told ? &*told : nullptr, profile.width, profile.height);
  // When the stream tells no calibration, the unit comes from the device: 1000 samples per metre
  // become 0.001 metres per unit. Otherwise the value AppliedCalibration produced stands.
  if (!told && stream == Stream::kDepth)
    used.metresPerUnit = static_cast<float>(1.0 / DepthSamplesPerMetre());
  return used;
}

// Replaces any earlier calibration for the stream and takes effect at the next Calibration call.
// Infrared is ignored.
void DepthColourSource::UseCalibration(Stream stream, const StreamCalibration& calibration) {
  if (stream == Stream::kInfrared) return;
  (stream == Stream::kDepth ? givenDepthCalibration : givenColourCalibration) = calibration;
}

// Unwanted streams are null entries, so loops must allow for them, as Playback and LocatedDevice
// do. Depth comes first, which decides whose answer Controls and SetControl return.
std::array<UtilPipeline*, 3> DepthColourSource::Pipelines() {
  return {depthPipeline.get(), colourPipeline.get(), infraredPipeline.get()};
}

// Resetting an empty pointer does nothing, so closing again, as the destructor may, is harmless.
void DepthColourSource::Close() {
  infraredPipeline.reset();
  colourPipeline.reset();
  depthPipeline.reset();
}

}  // namespace depthscope
