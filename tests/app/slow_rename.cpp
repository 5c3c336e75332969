// Preloaded into the viewer by viewer_headless_test.sh (LD_PRELOAD): every renameat2, the call
// that turns a recorder's finished frame file into a listed frame, first sleeps 200 ms. The
// writers then fall behind, their queues fill, and draining them at the end takes seconds: a
// stop that is still finishing, for a second signal to land in; and a kill that almost surely
// finds a temporary frame file not yet renamed.
#include <dlfcn.h>
#include <time.h>

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  timespec pause{0, 200 * 1000 * 1000};
  nanosleep(&pause, nullptr);
  return real(fromFolder, from, toFolder, to, flags);
}
