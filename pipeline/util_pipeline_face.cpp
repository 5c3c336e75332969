#include "pipeline/util_pipeline_face.h"

#include "pipeline/module_template.h"

namespace depthscope {

UtilPipelineFace::UtilPipelineFace(UtilPipelineStackable* next)
    : UtilPipelineStackable(next),
      profile{},
      locationEnabled(false),
      landmarksEnabled(false),
      imagePosition(0),
      moduleDescription{},
      locationPaused(false),
      landmarksPaused(false) {}

// The module goes with StageReleaseModules, which the raw stage sends first; none is made here.
UtilPipelineFace::~UtilPipelineFace() = default;

bool UtilPipelineFace::StageCreateModules(CamSession* session) {
  if (locationEnabled || landmarksEnabled) return false;
  return UtilPipelineStackable::StageCreateModules(session);
}

void UtilPipelineFace::StageReleaseModules() {
  faceModule.reset();
  UtilPipelineStackable::StageReleaseModules();
}

void UtilPipelineFace::EnableFaceLocation(const char16_t* moduleName) {
  locationEnabled = true;
  SetTemplateModuleName(moduleDescription, moduleName);
}

void UtilPipelineFace::EnableFaceLocation(uint32_t moduleId) {
  locationEnabled = true;
  SetTemplateModuleId(moduleDescription, moduleId);
}

void UtilPipelineFace::EnableFaceLandmark(const char16_t* moduleName) {
  landmarksEnabled = true;
  SetTemplateModuleName(moduleDescription, moduleName);
}

void UtilPipelineFace::EnableFaceLandmark(uint32_t moduleId) {
  landmarksEnabled = true;
  SetTemplateModuleId(moduleDescription, moduleId);
}

void UtilPipelineFace::PauseFaceLocation(bool pause) {
  locationPaused = pause;
}

void UtilPipelineFace::PauseFaceLandmark(bool pause) {
  landmarksPaused = pause;
}

void UtilPipelineFace::OnFaceSetup(CamFaceAnalysis::ProfileInfo*) {}

void UtilPipelineFace::OnFaceLocationSetup(CamFaceAnalysis::ProfileInfo*) {}

void UtilPipelineFace::OnFaceLandmarkSetup(CamFaceAnalysis::ProfileInfo*) {}

CamFaceAnalysis* UtilPipelineFace::QueryFace() {
  return faceModule.get();
}

}  // namespace depthscope
