// A back end that needs a library it cannot find: it fails to load, as a back end whose
// vendor library is not installed does.
#include <cstdint>

extern "C" int PhantomDependency();

extern "C" __attribute__((visibility("default"))) int32_t CamSession_Create(void** session) {
  if (session != nullptr) *session = nullptr;
  return PhantomDependency() - 2;
}
