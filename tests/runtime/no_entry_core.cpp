// A core library without the session entry point: it exports a near miss instead.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t CamSession_Create2(void**) {
  return 0;
}
