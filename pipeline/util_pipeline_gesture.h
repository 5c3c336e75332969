// The gesture recognition stage. In this system it is never enabled: it creates no module,
// is never handed to the runtime as a handler, and passes every chain operation on exactly as
// UtilPipelineStackable does.
#pragma once

#include <cstdint>

#include "pipeline/analysis_callbacks.h"
#include "pipeline/util_pipeline_stackable.h"

namespace depthscope {

class UtilPipelineGesture : public UtilPipelineStackable,
                            public CamGesture::Gesture::Handler,
                            public CamGesture::Alert::Handler {
 public:
  explicit UtilPipelineGesture(UtilPipelineStackable* next);
  ~UtilPipelineGesture() override;

  // Enabled, the module cannot be made (the runtime offers no gesture module), so the stage's
  // own step fails; otherwise forwards.
  bool StageCreateModules(CamSession* session) override;
  // Releases the module if one is held, then forwards.
  void StageReleaseModules() override;
  // Configuring, locating and submitting need a module; without one the stage keeps the
  // base's forwarding.

  // Enabling sets the flag and writes the module's name or id into the template.
  virtual void EnableGesture(const char16_t* moduleName);
  virtual void EnableGesture(uint32_t moduleId);
  virtual void PauseGesture(bool pause);
  // Notification hook while the module is configured. Does nothing.
  virtual void OnGestureSetup(CamGesture::ProfileInfo* profile);
  // The module, or null. Adds no reference.
  virtual CamGesture* QueryGesture();

  // Callback interfaces. Release destroys the stage, which must have been made with new.
  void Release() override;
  void OnGesture(CamGesture::Gesture* data) override;
  void OnAlert(CamGesture::Alert* data) override;

  bool IsGestureEnabled() const { return enabled; }
  const ModuleDescription& GetModuleTemplate() const { return moduleDescription; }

 protected:
  RuntimeRef<CamGesture> gestureModule;
  CamGesture::ProfileInfo profile;
  bool enabled;
  int32_t imagePosition;  // the stage's place in the image request list during a location
  ModuleDescription moduleDescription;
  bool paused;
};

}  // namespace depthscope
