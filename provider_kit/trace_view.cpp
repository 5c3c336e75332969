#include "provider_kit/trace_view.h"

#include <cstdint>
#include <iostream>

#include "runtime/utf.h"

namespace depthscope::kit {
namespace {

std::string TraceText(const char16_t* text) {
  return text == nullptr ? std::string() : Utf16ToUtf8Lenient(text);
}

}  // namespace

CamStatus TraceView::BeginTrace(const char16_t* name) {
  if (name == nullptr) return kStatusNullArgument;
  std::lock_guard lock(mutex_);
  if (enabled_) Print(TraceText(name) + " {");
  ++depth_;
  return kStatusSuccess;
}

CamStatus TraceView::EndTrace() {
  std::lock_guard lock(mutex_);
  if (depth_ == 0) return kStatusFailed;
  --depth_;
  if (enabled_) Print("}");
  return kStatusSuccess;
}

CamStatus TraceView::TraceMessage(const char16_t* text, const char16_t* parameter) {
  if (text == nullptr) return kStatusNullArgument;
  if (!enabled_) return kStatusSuccess;
  std::lock_guard lock(mutex_);
  Print(TraceText(text) + TraceText(parameter));
  return kStatusSuccess;
}

void TraceView::Print(const std::string& line) const {
  std::cerr << prefix_ << std::string(2 * depth_, ' ') << line << '\n' << std::flush;
}

}  // namespace depthscope::kit
