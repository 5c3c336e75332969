#include "pipeline/util_pipeline_stackable.h"

namespace depthscope {

bool UtilPipelineStackable::StageCreateModules(CamSession* session) {
  return next == nullptr || next->StageCreateModules(session);
}

void UtilPipelineStackable::StageEndOfStream() {
  if (next != nullptr) next->StageEndOfStream();
}

void UtilPipelineStackable::StageReleaseModules() {
  if (next != nullptr) next->StageReleaseModules();
}

bool UtilPipelineStackable::StageConfigureModules(UtilCapture* capture) {
  return next == nullptr || next->StageConfigureModules(capture);
}

CamStatus UtilPipelineStackable::StageLocateStreams(UtilCapture* capture,
                                                    ImageRequestList& imageRequests,
                                                    int32_t imageIndex,
                                                    AudioRequestList& audioRequests,
                                                    int32_t audioIndex) {
  if (next == nullptr) return kStatusNothingFurther;
  return next->StageLocateStreams(capture, imageRequests, imageIndex, audioRequests, audioIndex);
}

bool UtilPipelineStackable::StageSubmitAudio(UtilCapture* capture, RuntimeRef<CamAudio>& audio,
                                             RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                                             int32_t index) {
  return next == nullptr || next->StageSubmitAudio(capture, audio, syncPoints, index + 1);
}

bool UtilPipelineStackable::StageSubmitImages(UtilCapture* capture,
                                              RuntimeRefArray<CamImage>& images,
                                              RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                                              int32_t index) {
  return next == nullptr || next->StageSubmitImages(capture, images, syncPoints, index + 1);
}

CamStatus UtilPipelineStackable::LocateAfterOwnRequests(UtilCapture* capture,
                                                        ImageRequestList& imageRequests,
                                                        int32_t imageIndex,
                                                        AudioRequestList& audioRequests,
                                                        int32_t audioIndex) {
  if (next != nullptr) {
    const CamStatus status =
        next->StageLocateStreams(capture, imageRequests, imageIndex, audioRequests, audioIndex);
    if (status != kStatusNothingFurther) return status;
  }
  // Nobody after this stage contributed: this stage is the last with requirements.
  return capture->LocateStreams(imageRequests, audioRequests) >= 0 ? kStatusSuccess
                                                                   : kStatusLocateFailed;
}

}  // namespace depthscope
