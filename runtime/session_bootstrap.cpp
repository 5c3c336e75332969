#include "runtime/session_bootstrap.h"

namespace depthscope {

// Placeholder until the configuration store lands.
CamStatus BootstrapSession(CamSession** session) {
  if (session == nullptr) return kStatusNullArgument;
  return kStatusFailed;
}

CamStatus CreateSessionFromLibrary(const char16_t*, CamSession**) { return kStatusFailed; }

}  // namespace depthscope
