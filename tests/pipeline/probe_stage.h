// A stage to put at the end of a chain: it counts what reaches it and keeps the forwarding
// rules (it contributes nothing to a location).
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/util_pipeline_stackable.h"

namespace depthscope::testing {

class ProbeStage : public UtilPipelineStackable {
 public:
  ProbeStage() : UtilPipelineStackable(nullptr) {}

  bool StageCreateModules(CamSession* session) override {
    ++createModules;
    return UtilPipelineStackable::StageCreateModules(session);
  }
  void StageEndOfStream() override {
    ++endOfStream;
    UtilPipelineStackable::StageEndOfStream();
  }
  void StageReleaseModules() override {
    ++releaseModules;
    UtilPipelineStackable::StageReleaseModules();
  }
  bool StageConfigureModules(UtilCapture* capture) override {
    ++configureModules;
    return UtilPipelineStackable::StageConfigureModules(capture);
  }
  CamStatus StageLocateStreams(UtilCapture* capture, ImageRequestList& imageRequests,
                               int32_t imageIndex, AudioRequestList& audioRequests,
                               int32_t audioIndex) override {
    ++locateStreams;
    locateImageIndex = imageIndex;
    locateImageListLength = imageRequests.size();
    return UtilPipelineStackable::StageLocateStreams(capture, imageRequests, imageIndex,
                                                     audioRequests, audioIndex);
  }
  bool StageSubmitImages(UtilCapture* capture, RuntimeRefArray<CamImage>& images,
                         RuntimeRefArray<CamScheduler::SyncPoint>& syncPoints,
                         int32_t index) override {
    submitImageIndices.push_back(index);
    // The image of the read just started is already in the table when the stages see it.
    imagePresentAtSubmit = images[0] != nullptr && syncPoints[0] != nullptr;
    return UtilPipelineStackable::StageSubmitImages(capture, images, syncPoints, index);
  }

  int createModules = 0;
  int endOfStream = 0;
  int releaseModules = 0;
  int configureModules = 0;
  int locateStreams = 0;
  int32_t locateImageIndex = -1;
  size_t locateImageListLength = 0;
  std::vector<int32_t> submitImageIndices;
  bool imagePresentAtSubmit = false;
};

}  // namespace depthscope::testing
