// depthscope: the viewer's entry point. Without arguments it opens an 800 x 600 window and runs
// the viewer in it until Escape is pressed or the window is closed.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/viewer_app.h"
#include "toolkit/window.h"

namespace {

constexpr const char* kUsage =
    "usage: depthscope [--help | --version]\n"
    "Shows the depth camera's depth stream as a grey picture beside its colour stream, and\n"
    "writes one raw depth sample (row 120, column 120) per depth frame to standard output.\n"
    "Keys: f full screen, h mirror left to right, v upside down, Escape quit.\n"
    "The camera runtime is the core library registered in the configuration store\n"
    "($DEPTHSCOPE_REGISTRY, else ~/.config/depthscope/registry.reg, else\n"
    "/etc/depthscope/registry.reg); register one with scripts/register-core <library>.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("depthscope %s\n", DEPTHSCOPE_VERSION);
      return 0;
    }
    std::fprintf(stderr, "depthscope: unknown argument '%s'\n%s", argv[1], kUsage);
    return 2;
  }

  // Opening the window is the display check: a separate probe would connect and leave, and a
  // server whose last client leaves resets and may refuse the window's connection meanwhile.
  depthscope::toolkit::Window window;
  if (!window.Open(800, 600, depthscope::toolkit::ScreenMode::kWindow)) {
    std::fprintf(stderr, "depthscope: no display to open the window on (see the line above)\n");
    return 1;
  }
  window.Run(std::make_unique<depthscope::ViewerApp>());
  return 0;
}
