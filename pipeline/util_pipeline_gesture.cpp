#include "pipeline/util_pipeline_gesture.h"

#include "pipeline/module_template.h"

namespace depthscope {

UtilPipelineGesture::UtilPipelineGesture(UtilPipelineStackable* next)
    : UtilPipelineStackable(next),
      profile{},
      enabled(false),
      imagePosition(0),
      moduleDescription{},
      paused(false) {}

// The module goes with StageReleaseModules, which the raw stage sends first; none is made here.
UtilPipelineGesture::~UtilPipelineGesture() = default;

bool UtilPipelineGesture::StageCreateModules(CamSession* session) {
  if (enabled) return false;
  return UtilPipelineStackable::StageCreateModules(session);
}

void UtilPipelineGesture::StageReleaseModules() {
  gestureModule.reset();
  UtilPipelineStackable::StageReleaseModules();
}

void UtilPipelineGesture::EnableGesture(const char16_t* moduleName) {
  enabled = true;
  SetTemplateModuleName(moduleDescription, moduleName);
}

void UtilPipelineGesture::EnableGesture(uint32_t moduleId) {
  enabled = true;
  SetTemplateModuleId(moduleDescription, moduleId);
}

void UtilPipelineGesture::PauseGesture(bool pause) {
  paused = pause;
}

void UtilPipelineGesture::OnGestureSetup(CamGesture::ProfileInfo*) {}

CamGesture* UtilPipelineGesture::QueryGesture() {
  return gestureModule.get();
}

void UtilPipelineGesture::Release() {
  delete this;
}

void UtilPipelineGesture::OnGesture(CamGesture::Gesture*) {}

void UtilPipelineGesture::OnAlert(CamGesture::Alert*) {}

}  // namespace depthscope
