// Waits until a window has been drawn to a number of times, as seen by the X server's Damage
// extension: a test's proof that a program went on running its loop (one draw per presented
// frame at least), where a sleep would only hope that it was scheduled.
// Usage: x11_frames <window id> <count> [timeout seconds, default 120]. Exit status 0 once
// `count` draws after the start were seen, 1 on timeout or when the window goes away, 2 on bad
// usage or without the Damage extension.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

bool windowGone = false;

int OnXError(Display*, XErrorEvent* error) {
  windowGone = error->error_code == BadWindow || error->error_code == BadDrawable;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fputs("usage: x11_frames <window id> <count> [timeout seconds]\n", stderr);
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const long want = std::strtol(argv[2], nullptr, 10);
  const auto limit = std::chrono::seconds(argc == 4 ? std::strtol(argv[3], nullptr, 10) : 120);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fputs("x11_frames: cannot open the display\n", stderr);
    return 2;
  }
  int eventBase = 0, errorBase = 0;
  if (!XDamageQueryExtension(display, &eventBase, &errorBase)) {
    std::fputs("x11_frames: the X server has no Damage extension\n", stderr);
    return 2;
  }
  XSetErrorHandler(OnXError);
  // Non-empty reports, cleared after each: every report is at least one draw after the last.
  const Damage damage = XDamageCreate(display, window, XDamageReportNonEmpty);
  XSync(display, False);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  long seen = 0;
  while (seen < want && !windowGone) {
    while (XPending(display) > 0 && seen < want) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == eventBase + XDamageNotify) {
        ++seen;
        XDamageSubtract(display, damage, None, None);
      }
    }
    XFlush(display);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (seen >= want || left.count() <= 0) break;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, static_cast<int>(std::min<long>(left.count(), 200)));
    XSync(display, False);  // also learns of a window that went away
  }
  if (!windowGone) XDamageDestroy(display, damage);
  XCloseDisplay(display);
  if (seen < want) {
    std::fprintf(stderr, "x11_frames: %ld of %ld draws %s\n", seen, want,
                 windowGone ? "before the window went away" : "before the timeout");
    return 1;
  }
  return 0;
}
