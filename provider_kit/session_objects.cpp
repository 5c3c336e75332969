// The session and its scheduler.
#include <algorithm>
#include <utility>

#include "provider_kit/capture_objects.h"
#include "provider_kit/trace_view.h"

namespace depthscope::kit {
namespace {

// Reads are joined by the streams themselves; the scheduler only has to exist.
class KitScheduler final : public Counted<CamScheduler> {
 public:
  void* CastInterface(uint32_t) override { return nullptr; }
};

class KitSession final : public Counted<CamSession> {
 public:
  explicit KitSession(SessionSetup setup)
      : setup_(std::move(setup)),
        signal_(std::make_shared<CompletionSignal>()),
        trace_(setup_.tracePrefix, setup_.traceEnabled) {}

  void* CastInterface(uint32_t id) override {
    return id == kInterfaceTrace ? static_cast<CamTrace*>(&trace_) : nullptr;
  }
  // A template matches when its group is 0 or equal and the module has all its subgroup bits.
  CamStatus QueryModuleDescription(const ModuleDescription* templ, int32_t index,
                                   ModuleDescription* out) override {
    if (out == nullptr) return kStatusNullArgument;
    int32_t seen = 0;
    for (const ModuleListing& m : setup_.modules) {
      if (templ != nullptr) {
        if (templ->group != 0 && templ->group != m.group) continue;
        if ((m.subgroup & templ->subgroup) != templ->subgroup) continue;
      }
      if (seen++ != index) continue;
      *out = ModuleDescription{};
      out->group = m.group;
      out->subgroup = m.subgroup;
      out->moduleId = m.moduleId;
      const size_t units = std::min(m.name.size(), std::size(out->name) - 1);
      std::copy_n(m.name.begin(), units, out->name);
      return kStatusSuccess;
    }
    return kStatusNothingFurther;
  }
  CamStatus CreateScheduler(CamScheduler** out) override {
    if (out == nullptr) return kStatusNullArgument;
    *out = new KitScheduler();
    return kStatusSuccess;
  }
  // -101; -102 for a module that is not listed or not a capture module, or another interface.
  CamStatus CreateModule(void*, void*, const ModuleDescription* desc, void*, uint32_t interfaceId,
                         void** out) override {
    if (out == nullptr || desc == nullptr) return kStatusNullArgument;
    for (const ModuleListing& m : setup_.modules) {
      if (m.moduleId != desc->moduleId) continue;
      if (!m.capture || interfaceId != kInterfaceCapture) return kStatusUnsupported;
      *out = MakeCaptureModule(setup_.capture, signal_);
      return kStatusSuccess;
    }
    return kStatusUnsupported;
  }

 private:
  const SessionSetup setup_;
  const std::shared_ptr<CompletionSignal> signal_;
  TraceView trace_;
};

}  // namespace

CamSession* MakeSession(SessionSetup setup) {
  return new KitSession(std::move(setup));
}

}  // namespace depthscope::kit
