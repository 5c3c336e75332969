// A trace scope of the session's trace interface, open for the lifetime of the object.
#pragma once

#include "depthscope/runtime/cam_interfaces.h"

namespace depthscope {

class TraceScope {
 public:
  // `trace` may be null: then nothing is traced.
  TraceScope(CamTrace* trace, const char16_t* name) : trace_(trace) {
    if (trace_ != nullptr) trace_->BeginTrace(name);
  }
  TraceScope(const TraceScope&) = delete;
  TraceScope& operator=(const TraceScope&) = delete;
  ~TraceScope() {
    if (trace_ != nullptr) trace_->EndTrace();
  }

 private:
  CamTrace* trace_;
};

}  // namespace depthscope
