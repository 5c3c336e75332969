#include "dispatch/dispatch_trace.h"

namespace depthscope::dispatch {

void* DispatchTrace::CastInterface(uint32_t id) {
  return id == kInterfaceTrace ? static_cast<CamTrace*>(this) : nullptr;
}

CamStatus DispatchTrace::BeginTrace(const char16_t* name) {
  if (name == nullptr) return kStatusNullArgument;
  std::lock_guard lock(mutex_);
  ++depth_;
  for (CamTrace* view : views_)
    if (view != nullptr) view->BeginTrace(name);
  return kStatusSuccess;
}

CamStatus DispatchTrace::EndTrace() {
  std::lock_guard lock(mutex_);
  if (depth_ == 0) return kStatusFailed;
  --depth_;
  for (CamTrace* view : views_)
    if (view != nullptr) view->EndTrace();
  return kStatusSuccess;
}

CamStatus DispatchTrace::TraceMessage(const char16_t* text, const char16_t* parameter) {
  if (text == nullptr) return kStatusNullArgument;
  std::lock_guard lock(mutex_);
  for (CamTrace* view : views_)
    if (view != nullptr) view->TraceMessage(text, parameter);
  return kStatusSuccess;
}

}  // namespace depthscope::dispatch
