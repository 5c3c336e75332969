// Lifetime, filters and accessors of the capture front end.
#include "capture/util_capture.h"

namespace depthscope {

UtilCapture::UtilCapture(CamSession* session)
    : session(session),
      trace(static_cast<CamTrace*>(session->CastInterface(kInterfaceTrace))),
      moduleTemplate{},
      deviceNameFilter(nullptr) {
  // Only the combined read of several streams needs the scheduler; its absence is not an
  // error here.
  session->CreateScheduler(scheduler.put());
  sizeFilter[kImageTypeColor];
  sizeFilter[kImageTypeDepth];
}

UtilCapture::~UtilCapture() {
  // Streams before the device, the device before its module, the scheduler last.
  UtilCapture::ReleaseStreams();
  streamTable.clear();
  audioStream.reset();
  videoStreams.clear();
  device.reset();
  captureModule.reset();
  devicePropertyFilter.clear();
  sizeFilter.clear();
  scheduler.reset();
}

void UtilCapture::Release() {
  delete this;
}

void UtilCapture::SetDevicePropertyFilter(int32_t label, float value) {
  devicePropertyFilter[label] = value;
}

void UtilCapture::SetDeviceNameFilter(const char16_t* name) {
  deviceNameFilter = name;
}

void UtilCapture::AddSizeFilter(uint32_t imageType, const ImageSize* size) {
  if (size == nullptr) return;
  sizeFilter[imageType].push_back(*size);
}

void UtilCapture::SetModuleFilter(const ModuleDescription* templ) {
  if (templ != nullptr) moduleTemplate = *templ;
}

CamCapture::Device* UtilCapture::GetDevice() {
  return device.get();
}

CamCapture::AudioStream* UtilCapture::GetAudioStream() {
  return audioStream.get();
}

CamCapture* UtilCapture::GetCaptureModule() {
  return captureModule.get();
}

void UtilCapture::ReleaseStreams() {
  videoStreams.clear();
  audioStream.reset();
}

}  // namespace depthscope
