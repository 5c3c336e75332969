/*
 * Formats a stream's fault and publisher lines; `told_` lets each kind of fault through once,
 * while losses and returns are written every time.
 */
#include "ros2/stream_diagnostics.h"

namespace depthscope::ros2 {

void StreamDiagnostics::Dropped(ImageFault fault) {
  // kSizeChanged is index 6, the last of seven slots; a further kind needs kImageFaultKinds raised
  // too.
  bool& told = told_[static_cast<size_t>(fault)];
  if (told) return;
  told = true;
  Line("a message dropped: ", ImageFaultText(fault));
}

void StreamDiagnostics::Lost() {
  Line("the publisher is gone (device lost)", "");
}

void StreamDiagnostics::Restored() {
  Line("the publisher is back (restored)", "");
}

void StreamDiagnostics::Line(const char* text, const char* after) {
  const bool dropped = after[0] != '\0';
  std::fprintf(diagnostics_, "depthscope: %s: %s%s%s\n", name_.c_str(), text, after,
               dropped ? " (further ones alike are dropped silently)" : "");
  std::fflush(diagnostics_);
}

}  // namespace depthscope::ros2
