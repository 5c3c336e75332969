// Finds the camera runtime's core library through the configuration store, loads it and
// asks it for a new session.
//
// Keeps no state and logs nothing. The loaded library is never unloaded. Blocking: reads a
// file and loads a library on the caller's thread.
#pragma once

#include <string>

#include "runtime/cam_interfaces.h"

namespace depthscope {

// -101 when `session` is null (nothing else is done); -1 when the store's value cannot be
// read, the library cannot be loaded or lacks the entry point; otherwise the entry point's
// status unchanged. Only the entry point writes *session.
CamStatus BootstrapSession(CamSession** session);

// The library part: loads `libraryPath` (UTF-16) and calls its entry point. -1 when it
// cannot be loaded or has no entry point (it then stays loaded); otherwise the entry
// point's status.
CamStatus CreateSessionFromLibrary(const char16_t* libraryPath, CamSession** session);

}  // namespace depthscope
