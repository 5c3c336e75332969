#include "pipeline/util_pipeline.h"

namespace depthscope {

UtilPipeline::UtilPipeline(CamSession* session, const char16_t* fileName, bool recording)
    : UtilPipelineVoice(nullptr),
      UtilPipelineGesture(nullptr),
      UtilPipelineFace(nullptr),
      UtilPipelineRaw(session, fileName, recording, kStageCount, nullptr) {
  UtilPipelineRaw::next = static_cast<UtilPipelineFace*>(this);
  UtilPipelineFace::next = static_cast<UtilPipelineGesture*>(this);
  UtilPipelineGesture::next = static_cast<UtilPipelineVoice*>(this);
}

UtilPipeline::~UtilPipeline() = default;

void UtilPipeline::Release() {
  delete this;
}

}  // namespace depthscope
