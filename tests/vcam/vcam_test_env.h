// Test support for running against the virtual camera runtime (libvcam.so) built in this tree.
// Link the `vcam_test_support` target. Everything here runs on the calling thread; the
// environment changes are process-wide, so make them before starting threads that read it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"

namespace depthscope::vcamtest {

// Absolute path of the libvcam.so this test binary was built with.
const char* VcamLibraryPath();

// The core library ScopedVcamRegistry registers: the one named by DEPTHSCOPE_TEST_CORE when
// it is set (a run of a suite through the dispatching core, whose back end is this same
// libvcam.so), otherwise libvcam.so itself.
const char* RegisteredCore();

// Writes a temporary configuration store naming RegisteredCore() as "Core" and points
// DEPTHSCOPE_REGISTRY at it; the destructor restores the variable and deletes the file.
class ScopedVcamRegistry {
 public:
  ScopedVcamRegistry();
  ScopedVcamRegistry(const ScopedVcamRegistry&) = delete;
  ScopedVcamRegistry& operator=(const ScopedVcamRegistry&) = delete;
  ~ScopedVcamRegistry();

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool hadPrevious_ = false;
  std::string previous_;
};

// Sets environment variables for its lifetime (a null value unsets one) and restores their
// earlier values afterwards. Use for the VCAM_* settings, which a session reads when created.
class ScopedEnv {
 public:
  ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values);
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv();

 private:
  struct Saved {
    std::string name;
    bool wasSet;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// A new vcam session made by calling CamSession_Create directly (no store, no loader); null
// when the call fails.
RuntimeRef<CamSession> CreateVcamSession();

// vcam's count of live runtime objects (vcam_LiveObjectCount).
int64_t VcamLiveObjects();

}  // namespace depthscope::vcamtest
