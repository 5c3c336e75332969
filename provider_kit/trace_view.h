// A session's trace view: silent unless enabled; then it writes scopes and messages to
// standard error, each line prefixed and indented by depth. Part of its session and never
// released on its own. Safe across threads.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "runtime/cam_interfaces.h"

namespace depthscope::kit {

class TraceView final : public CamTrace {
 public:
  // `prefix` starts every line ("vcam: ").
  TraceView(std::string prefix, bool enabled) : prefix_(std::move(prefix)), enabled_(enabled) {}
  void* CastInterface(uint32_t id) override {
    return id == kInterfaceTrace ? static_cast<CamTrace*>(this) : nullptr;
  }
  void Release() override {}
  // -101 without a name.
  CamStatus BeginTrace(const char16_t* name) override;
  // kStatusFailed without an open scope.
  CamStatus EndTrace() override;
  // -101 without a text; the parameter (may be null) follows the text.
  CamStatus TraceMessage(const char16_t* text, const char16_t* parameter) override;

 private:
  void Print(const std::string& line) const;

  const std::string prefix_;
  const bool enabled_;
  std::mutex mutex_;
  size_t depth_ = 0;  // guarded by mutex_
};

}  // namespace depthscope::kit
