#include "runtime/printable_text.h"

#include <cstdio>

namespace depthscope {

namespace {

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

}  // namespace

std::string Printable(std::string_view text) {
  bool any = false;
  for (char c : text) any = any || IsControl(static_cast<unsigned char>(c));
  // The common case comes back as it is, byte for byte.
  if (!any) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace depthscope
