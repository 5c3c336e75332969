// The runtime objects still alive in the process: vcam's, and (once a recording has loaded
// them) the dispatching core's and the playback back end's, each from its own count.
#pragma once

#include <dlfcn.h>

#include <cstdint>

#include "tests/vcam/vcam_test_env.h"

namespace depthscope::cameratest {

// `symbol`'s count in `library` if the process has loaded it, else 0.
inline int64_t LoadedLibraryCount(const char* library, const char* symbol) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) return 0;
  auto count = reinterpret_cast<int64_t (*)()>(dlsym(handle, symbol));
  const int64_t live = count != nullptr ? count() : -1;  // -1: the count is missing
  dlclose(handle);
  return live;
}

inline int64_t LiveRuntimeObjects() {
  return vcamtest::VcamLiveObjects() +
         LoadedLibraryCount(DISPATCH_LIBRARY, "dispatch_LiveObjectCount") +
         LoadedLibraryCount(PLAYBACK_LIBRARY, "playback_LiveObjectCount");
}

}  // namespace depthscope::cameratest
