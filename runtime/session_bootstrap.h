// Finds the camera runtime's core library through the configuration store, loads it and
// asks it for a new session.
//
// Keeps no state and logs nothing. The loaded library is never unloaded. Blocking: reads a
// file and loads a library on the caller's thread.
#pragma once

#include <string>

#include "depthscope/runtime/cam_interfaces.h"
#include "depthscope/runtime/config_store.h"

namespace depthscope {

// -101 when `session` is null (nothing else is done); -1 when the store's value cannot be
// read, the library cannot be loaded or lacks the entry point; otherwise the entry point's
// status unchanged. Only the entry point writes *session. Reads the store file that this
// process's environment chooses.
CamStatus BootstrapSession(CamSession** session);

// The same, with the store file chosen by `env`.
CamStatus BootstrapSession(CamSession** session, const StoreEnvironment& env);

// The library part: loads `libraryPath` (UTF-16) and calls its entry point with `session`
// as given. -1 when it cannot be loaded or has no entry point (it then stays loaded);
// otherwise the entry point's status.
CamStatus CreateSessionFromLibrary(const char16_t* libraryPath, CamSession** session);

}  // namespace depthscope
