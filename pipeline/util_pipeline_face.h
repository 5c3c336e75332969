// The face analysis stage. In this system it is never enabled: it creates no module and
// passes every chain operation on exactly as UtilPipelineStackable does.
#pragma once

#include <cstdint>

#include "pipeline/analysis_callbacks.h"
#include "pipeline/util_pipeline_stackable.h"

namespace depthscope {

class UtilPipelineFace : public UtilPipelineStackable {
 public:
  explicit UtilPipelineFace(UtilPipelineStackable* next);
  ~UtilPipelineFace() override;

  // With location or landmarks enabled the module cannot be made (the runtime offers no face
  // analysis module), so the stage's own step fails; otherwise forwards.
  bool StageCreateModules(CamSession* session) override;
  // Releases the module if one is held, then forwards.
  void StageReleaseModules() override;
  // Configuring, locating and submitting need a module; without one the stage keeps the
  // base's forwarding.

  // Enabling sets the flag and writes the module's name or id into the template.
  virtual void EnableFaceLocation(const char16_t* moduleName);
  virtual void EnableFaceLocation(uint32_t moduleId);
  virtual void EnableFaceLandmark(const char16_t* moduleName);
  virtual void EnableFaceLandmark(uint32_t moduleId);
  virtual void PauseFaceLocation(bool pause);
  virtual void PauseFaceLandmark(bool pause);
  // Notification hooks while the module is configured. Do nothing.
  virtual void OnFaceSetup(CamFaceAnalysis::ProfileInfo* profile);
  virtual void OnFaceLocationSetup(CamFaceAnalysis::ProfileInfo* profile);
  virtual void OnFaceLandmarkSetup(CamFaceAnalysis::ProfileInfo* profile);
  // The module, or null. Adds no reference.
  virtual CamFaceAnalysis* QueryFace();

  bool IsLocationEnabled() const { return locationEnabled; }
  bool IsLandmarkEnabled() const { return landmarksEnabled; }
  const ModuleDescription& GetModuleTemplate() const { return moduleDescription; }

 protected:
  RuntimeRef<CamFaceAnalysis> faceModule;
  CamFaceAnalysis::ProfileInfo profile;
  bool locationEnabled;
  bool landmarksEnabled;
  int32_t imagePosition;  // the stage's place in the image request list during a location
  ModuleDescription moduleDescription;
  bool locationPaused;
  bool landmarksPaused;
};

}  // namespace depthscope
