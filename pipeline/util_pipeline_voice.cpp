#include "pipeline/util_pipeline_voice.h"

#include "pipeline/module_template.h"

namespace depthscope {

UtilPipelineVoice::UtilPipelineVoice(UtilPipelineStackable* next)
    : UtilPipelineStackable(next),
      profile{},
      enabled(false),
      moduleDescription{},
      grammarId(0),
      paused(false),
      grammarPending(false) {}

// The module goes with StageReleaseModules, which the raw stage sends first; none is made here.
UtilPipelineVoice::~UtilPipelineVoice() = default;

bool UtilPipelineVoice::StageCreateModules(CamSession* session) {
  if (enabled) return false;
  return UtilPipelineStackable::StageCreateModules(session);
}

void UtilPipelineVoice::StageReleaseModules() {
  voiceModule.reset();
  UtilPipelineStackable::StageReleaseModules();
}

void UtilPipelineVoice::EnableVoiceRecognition(const char16_t* moduleName) {
  enabled = true;
  SetTemplateModuleName(moduleDescription, moduleName);
}

void UtilPipelineVoice::EnableVoiceRecognition(uint32_t moduleId) {
  enabled = true;
  SetTemplateModuleId(moduleDescription, moduleId);
}

void UtilPipelineVoice::PauseVoiceRecognition(bool pause) {
  paused = pause;
}

bool UtilPipelineVoice::SetVoiceCommands(const std::vector<std::u16string>& commands) {
  commandList = commands;
  return true;
}

bool UtilPipelineVoice::ClearVoiceCommands() {
  grammarId = 0;
  return true;
}

void UtilPipelineVoice::OnVoiceRecognitionSetup(CamVoiceRecognition::ProfileInfo*) {}

CamVoiceRecognition* UtilPipelineVoice::QueryVoiceRecognition() {
  return voiceModule.get();
}

void UtilPipelineVoice::Release() {
  delete this;
}

void UtilPipelineVoice::OnRecognized(CamVoiceRecognition::Recognition*) {}

void UtilPipelineVoice::OnAlert(CamVoiceRecognition::Alert*) {}

}  // namespace depthscope
