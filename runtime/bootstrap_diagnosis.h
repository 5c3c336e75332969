// Why a session bootstrap would fail, in words for the user. The bootstrap itself keeps no
// state and says nothing; a caller whose bootstrap left it without a session asks here.
#pragma once

#include <string>

#include "depthscope/runtime/config_store.h"

namespace depthscope {

enum class BootstrapCause {
  kReady,            // the library loads and has its entry point; the entry point decides
  kNotRegistered,    // no store file, key or value
  kStoreUnreadable,  // the store file exists but cannot be read
  kMalformedStore,
  kOtherType,
  kTooLong,
  kHoldsNul,  // a NUL inside the value would load the part before it
  kCannotLoad,
  kNoEntryPoint,
};

struct BootstrapDiagnosis {
  BootstrapCause cause = BootstrapCause::kReady;
  std::string message;  // one line, no trailing newline
};

// Repeats the bootstrap's store lookup, library load and entry point lookup (without
// calling the entry point) and names the first step that fails. Blocking like the
// bootstrap: reads the store and loads the library (which then stays loaded).
BootstrapDiagnosis DiagnoseBootstrap(const StoreEnvironment& env);
BootstrapDiagnosis DiagnoseBootstrap();

}  // namespace depthscope
