#pragma once

#include <string>

namespace depthscope::toolkit {

struct DisplayCheck {
  bool available = false;
  std::string reason;  // why not, in the display layer's words; empty when available
};

// Whether a window could be opened on this machine's display: connects to it and lets go again.
// For an entry point that wants to say "no display" and exit before building anything.
// Blocking: talks to the display server. Main thread only.
DisplayCheck CheckDisplay();

}  // namespace depthscope::toolkit
