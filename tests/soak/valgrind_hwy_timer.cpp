// Preloaded into the viewer under valgrind only. Highway's library measures its timer's
// resolution when it is loaded, with RDTSCP; this virtual machine's processor does not
// announce RDTSCP, so valgrind refuses the instruction and the program dies before main. The
// measurement serves Highway's own benchmarking helpers, which the viewer never calls: this
// stand-in (reached through the library's own procedure linkage table) keeps it out.
#include <cstdint>

namespace hwy::platform {

__attribute__((visibility("default"))) uint64_t TimerResolution() {
  return 1;
}

}  // namespace hwy::platform
