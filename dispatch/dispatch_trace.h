// The dispatching session's trace view: every scope and message goes to the trace view of
// each back-end session, in back-end order, so that a back end's own trace setting (such as
// VCAM_TRACE) works through the dispatcher. Part of its session and never released on its own.
// Safe across threads.
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "runtime/cam_interfaces.h"

namespace depthscope::dispatch {

class DispatchTrace final : public CamTrace {
 public:
  // `views` are the back-end sessions' trace views (null entries allowed), borrowed: the
  // session owning this object owns their sessions.
  explicit DispatchTrace(std::vector<CamTrace*> views) : views_(std::move(views)) {}

  void* CastInterface(uint32_t id) override;
  void Release() override {}
  // -101 without a name.
  CamStatus BeginTrace(const char16_t* name) override;
  // kStatusFailed without an open scope.
  CamStatus EndTrace() override;
  // -101 without a text.
  CamStatus TraceMessage(const char16_t* text, const char16_t* parameter) override;

 private:
  const std::vector<CamTrace*> views_;
  std::mutex mutex_;
  size_t depth_ = 0;  // guarded by mutex_
};

}  // namespace depthscope::dispatch
