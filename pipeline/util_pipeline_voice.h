// The voice recognition stage. In this system it is never enabled: it creates no module, is
// never handed to the runtime as a handler, and passes every chain operation on exactly as
// UtilPipelineStackable does. It ends the composite's chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/analysis_callbacks.h"
#include "pipeline/util_pipeline_stackable.h"

namespace depthscope {

class UtilPipelineVoice : public UtilPipelineStackable,
                          public CamVoiceRecognition::Recognition::Handler,
                          public CamVoiceRecognition::Alert::Handler {
 public:
  explicit UtilPipelineVoice(UtilPipelineStackable* next);
  // Frees the command list.
  ~UtilPipelineVoice() override;

  // Enabled, the module cannot be made (the runtime offers no voice module), so the stage's
  // own step fails; otherwise forwards.
  bool StageCreateModules(CamSession* session) override;
  // Releases the module if one is held, then forwards.
  void StageReleaseModules() override;
  // Ending the stream, configuring, locating and submitting need a module; without one the
  // stage keeps the base's forwarding.

  // Enabling sets the flag and writes the module's name or id into the template.
  virtual void EnableVoiceRecognition(const char16_t* moduleName);
  virtual void EnableVoiceRecognition(uint32_t moduleId);
  virtual void PauseVoiceRecognition(bool pause);
  // Without a module: keeps a copy of `commands` and returns true.
  virtual bool SetVoiceCommands(const std::vector<std::u16string>& commands);
  // Without a module: forgets the grammar (id 0) and returns true.
  virtual bool ClearVoiceCommands();
  // Notification hook while the module is configured. Does nothing.
  virtual void OnVoiceRecognitionSetup(CamVoiceRecognition::ProfileInfo* profile);
  // The module, or null. Adds no reference.
  virtual CamVoiceRecognition* QueryVoiceRecognition();

  // Callback interfaces. Release destroys the stage, which must have been made with new.
  void Release() override;
  void OnRecognized(CamVoiceRecognition::Recognition* data) override;
  void OnAlert(CamVoiceRecognition::Alert* data) override;

  bool IsVoiceEnabled() const { return enabled; }
  const ModuleDescription& GetModuleTemplate() const { return moduleDescription; }
  const std::vector<std::u16string>& GetVoiceCommands() const { return commandList; }
  uint32_t GetGrammarId() const { return grammarId; }

 protected:
  RuntimeRef<CamVoiceRecognition> voiceModule;
  CamVoiceRecognition::ProfileInfo profile;
  bool enabled;
  ModuleDescription moduleDescription;
  std::vector<std::u16string> commandList;
  uint32_t grammarId;  // the module's command grammar; 0 for none
  bool paused;
  bool grammarPending;  // the grammar must be made active before the next audio sample
};

}  // namespace depthscope
