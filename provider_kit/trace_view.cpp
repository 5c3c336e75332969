#include "provider_kit/trace_view.h"

#include <cstdint>
#include <iostream>

namespace depthscope::kit {
namespace {

// Lenient: an unpaired surrogate is written as its own three bytes, so a trace never loses a
// line to a bad character.
std::string TraceText(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; text[i] != 0; ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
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
