// The file-capable front end. File playback and recording are not built yet: a file name
// makes location fail before anything touches the runtime.
#include "capture/util_capture_file.h"

namespace depthscope {

UtilCaptureFile::UtilCaptureFile(CamSession* session, const char16_t* fileName, bool recording)
    : UtilCapture(session),
      fileName(fileName != nullptr ? fileName : u""),
      hasFileName(!this->fileName.empty()),
      recording(recording),
      recordOption(-1) {}

UtilCaptureFile::~UtilCaptureFile() = default;

CamStatus UtilCaptureFile::LocateStreams(ImageRequestList& images, AudioRequestList& audio) {
  if (hasFileName) return kStatusUnsupported;
  return UtilCapture::LocateStreams(images, audio);
}

CamStatus UtilCaptureFile::LocateStreams(AudioRequestList& audio) {
  if (hasFileName) return kStatusUnsupported;
  return UtilCapture::LocateStreams(audio);
}

CamStatus UtilCaptureFile::LocateStreams(ImageRequestList& images) {
  if (hasFileName) return kStatusUnsupported;
  return UtilCapture::LocateStreams(images);
}

CamStatus UtilCaptureFile::LocateStreams(ImageRequestSet* images) {
  if (hasFileName) return kStatusUnsupported;
  return UtilCapture::LocateStreams(images);
}

CamStatus UtilCaptureFile::LocateStreams(AudioRequestSet* audio) {
  if (hasFileName) return kStatusUnsupported;
  return UtilCapture::LocateStreams(audio);
}

CamStatus UtilCaptureFile::CreateCaptureModule(int32_t moduleIndex, CamCapture** out) {
  if (hasFileName) return kStatusUnsupported;
  return UtilCapture::CreateCaptureModule(moduleIndex, out);
}

void UtilCaptureFile::SetRecordOption(int32_t option) {
  recordOption = option;
}

// The playback setters act on the held device; with nothing located they do nothing.
void UtilCaptureFile::SetRealtime(bool realtime) {
  if (device) device->SetProperty(kPropertyPlaybackRealtime, realtime ? 1.0f : 0.0f);
}

void UtilCaptureFile::SetPause(bool pause) {
  if (device) device->SetProperty(kPropertyPlaybackPause, pause ? 1.0f : 0.0f);
}

void UtilCaptureFile::SetFrameIndex(int32_t frameIndex) {
  if (device) device->SetProperty(kPropertyPlaybackFrameIndex, static_cast<float>(frameIndex));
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

}  // namespace depthscope
