// The file-capable front end: plays a recording back through the capture module of the back end
// that plays it, or records the live camera's located streams into an RGB-D folder.
#include "capture/util_capture_file.h"

#include <cstdio>
#include <string>

#include "capture/recording/frame_recorder.h"
#include "capture/recording/recording_read.h"
#include "capture/recording_opener.h"
#include "capture/stream_calibration_query.h"
#include "runtime/utf.h"

namespace depthscope {

namespace {

// Depth units per metre of a camera that does not tell: millimetres, as the format says.
constexpr double kDefaultDepthScale = 1000.0;

}  // namespace

UtilCaptureFile::UtilCaptureFile(CamSession* session, const char16_t* fileName, bool recording)
    : UtilCapture(session),
      fileName(fileName != nullptr ? fileName : u""),
      hasFileName(!this->fileName.empty()),
      recording(recording),
      recordOption(-1) {
  if (hasFileName) {
    // The string came through the runtime's UTF-16; the file system wants UTF-8. An unpaired
    // surrogate cannot name a file, and makes the name one that does not exist.
    folder = Utf16ToUtf8(this->fileName).value_or(std::string());
  }
}

UtilCaptureFile::~UtilCaptureFile() = default;

CamStatus UtilCaptureFile::LocateStreams(ImageRequestList& images, AudioRequestList& audio) {
  recorder.reset();
  recordedTypes.clear();
  const CamStatus status = UtilCapture::LocateStreams(images, audio);
  if (status >= 0 && (sharedRecorder || (hasFileName && recording))) StartRecording();
  return status;
}

// The other forms run the base ones, which come back through the form above.
CamStatus UtilCaptureFile::LocateStreams(AudioRequestList& audio) {
  return UtilCapture::LocateStreams(audio);
}

CamStatus UtilCaptureFile::LocateStreams(ImageRequestList& images) {
  return UtilCapture::LocateStreams(images);
}

CamStatus UtilCaptureFile::LocateStreams(ImageRequestSet* images) {
  return UtilCapture::LocateStreams(images);
}

CamStatus UtilCaptureFile::LocateStreams(AudioRequestSet* audio) {
  return UtilCapture::LocateStreams(audio);
}

CamStatus UtilCaptureFile::CreateCaptureModule(int32_t moduleIndex, CamCapture** out) {
  if (!hasFileName || recording) return UtilCapture::CreateCaptureModule(moduleIndex, out);
  // The folder is the one module: -3 after it ends the search.
  if (moduleIndex != 0 || out == nullptr) return kStatusNothingFurther;
  if (folder.empty()) {
    std::fprintf(playbackDiagnostics,
                 "depthscope: the file name is not valid UTF-16; nothing to play back\n");
    return kStatusNothingFurther;
  }
  // The back ends tell what plays the path (recording_opener.h); the session is asked first.
  *out = OpenRecording(session, folder, playbackDiagnostics);
  return *out != nullptr ? kStatusSuccess : kStatusNothingFurther;
}

void UtilCaptureFile::StartRecording() {
  std::vector<recording::RecordedStream> streams;
  std::vector<uint32_t> types;
  for (const RuntimeRef<CamCapture::VideoStream>& stream : videoStreams) {
    VideoProfile profile{};
    if (stream->QueryProfile(kCurrentProfile, &profile) < 0) return;
    const uint32_t type = ImageTypeOf(profile.format);
    types.push_back(type);
    if (type == kImageTypeDepth || type == kImageTypeColor) {
      streams.push_back(
          {type == kImageTypeDepth ? rgbd::StreamKind::kDepth : rgbd::StreamKind::kColour,
           profile.width, profile.height, QueryStreamCalibration(stream.get())});
    }
  }
  double depthScale = kDefaultDepthScale;
  float unitMicrometres = 0;
  if (device && device->QueryProperty(kPropertyDepthUnit, &unitMicrometres) >= 0 &&
      unitMicrometres > 0) {
    depthScale = 1e6 / static_cast<double>(unitMicrometres);
  }
  const size_t slots = recordOption > 0 ? static_cast<size_t>(recordOption)
                                        : recording::FrameRecorder::kDefaultQueueSlots;
  std::shared_ptr<recording::FrameRecorder> target =
      sharedRecorder ? sharedRecorder : std::make_shared<recording::FrameRecorder>(folder, stderr);
  for (const recording::RecordedStream& stream : streams) {
    // The recorder reports why; the reads then stay unrecorded.
    if (!target->AddStream(stream, depthScale, slots)) return;
  }
  recorder = std::move(target);
  recordedTypes = std::move(types);
}

CamStatus UtilCaptureFile::ReadStreamAsync(CamImage** images, CamScheduler::SyncPoint** syncPoint) {
  const CamStatus status = UtilCapture::ReadStreamAsync(images, syncPoint);
  // The one shape the base reads: one stream, its image in slot 0.
  if (!recorder || status < 0 || videoStreams.size() != 1 || images == nullptr ||
      syncPoint == nullptr || images[0] == nullptr || *syncPoint == nullptr) {
    return status;
  }
  const uint32_t type = recordedTypes.empty() ? 0 : recordedTypes.front();
  if (type != kImageTypeDepth && type != kImageTypeColor) return status;
  recording::WrapForRecording(
      recorder, type == kImageTypeDepth ? rgbd::StreamKind::kDepth : rgbd::StreamKind::kColour,
      &images[0], syncPoint);
  return status;
}

void UtilCaptureFile::SetRecordOption(int32_t option) {
  recordOption = option;
}

void UtilCaptureFile::RecordInto(std::shared_ptr<recording::FrameRecorder> shared) {
  sharedRecorder = std::move(shared);
}

void UtilCaptureFile::ReportInto(std::FILE* diagnostics) {
  playbackDiagnostics = diagnostics;
}

// The playback setters act on the held device; with nothing located they do nothing.
void UtilCaptureFile::SetRealtime(bool realtime) {
  if (device) device->SetProperty(kPropertyPlaybackRealtime, realtime ? 1.0f : 0.0f);
}

void UtilCaptureFile::SetPause(bool pause) {
  if (device) device->SetProperty(kPropertyPlaybackPause, pause ? 1.0f : 0.0f);
}

void UtilCaptureFile::SetFrameIndex(int32_t frameIndex) {
  if (!device) return;
  device->SetProperty(kPropertyPlaybackFrameIndex, static_cast<float>(frameIndex));
  ++positionMoves;
}

int32_t UtilCaptureFile::QueryFrameIndex() {
  if (!device) return kStatusNothingFurther;
  float value = 0.0f;
  const CamStatus status = device->QueryProperty(kPropertyPlaybackFrameIndex, &value);
  if (status < 0) return status;
  // A value no frame index can have (NaN, out of range) would make the cast undefined.
  if (!(value >= 0.0f && value < 2147483648.0f)) return kStatusUnsupported;
  return static_cast<int32_t>(value);
}

int32_t UtilCaptureFile::QueryFrameCount() {
  if (!device) return kStatusNothingFurther;
  float value = 0.0f;
  const CamStatus status = device->QueryProperty(kPropertyPlaybackFrameCount, &value);
  if (status < 0) return status;
  if (!(value >= 0.0f && value < 2147483648.0f)) return kStatusUnsupported;
  return static_cast<int32_t>(value);
}

}  // namespace depthscope
