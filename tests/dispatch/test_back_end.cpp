// Camera back ends for the dispatcher's tests, built from this file as several libraries
// (TEST_BACK_END selects which), each a fake runtime (tests/support/fake_runtime.h) behind the
// entry point every back end exports:
//   1 "empty": one capture module, "empty capture", with no device;
//   2 "probe": one capture module, "probe capture", with one device, "probe camera", whose
//     one stream offers depth at 320x240 only;
//   3 "refuses": its entry point fails, as a back end without access to its USB device does.
// Both fakes number their modules from 0, so their module ids are equal: the dispatcher must
// not route by id alone.
#include <cstdint>

#include "tests/support/fake_runtime.h"

namespace {

using namespace depthscope;

fake::RuntimeSetup Setup() {
#if TEST_BACK_END == 1
  return {.modules = {{.name = u"empty capture"}}};
#else
  return {.modules = {
              {.name = u"probe capture",
               .devices = {{.name = u"probe camera",
                            .streams = {{.imageType = kImageTypeDepth,
                                         .profiles = {fake::Profile(320, 240, kFormatDepth)}}}}}}}};
#endif
}

// The library's one runtime, alive as long as the process: the library is never unloaded.
fake::FakeRuntime& Runtime() {
  static fake::FakeRuntime* const runtime = new fake::FakeRuntime(Setup());
  return *runtime;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int32_t CamSession_Create(CamSession** session) {
  if (session == nullptr) return kStatusNullArgument;
#if TEST_BACK_END == 3
  return kStatusFailed;
#else
  *session = Runtime().CreateSession();
  return kStatusSuccess;
#endif
}

// Runtime objects of this back end not yet released.
__attribute__((visibility("default"))) int TestBackEnd_LiveObjects() {
  return Runtime().LiveObjects();
}

// The calls this back end's objects received, one per line.
__attribute__((visibility("default"))) int TestBackEnd_CountCalls(const char* prefix) {
  return static_cast<int>(Runtime().CountMatching(prefix));
}
}
