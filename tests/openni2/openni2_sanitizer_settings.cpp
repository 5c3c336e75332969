// Sanitizer settings for test programs that load OpenNI2: the tests of the OpenNI2 back end,
// and those that register the dispatching core, whose back ends include OpenNI2's. Linked as an
// object, so that the sanitizers' runtime finds these hooks in the program. Only faults of
// Debian's libOpenNI2 2.2 itself are let through.
#include <cstddef>

// LeakSanitizer: the blocks OpenNI2 and its drivers leave behind when OpenNI2 shuts down (about
// 110 kB with the packaged drivers, even for a bare initialise and shutdown). The drivers are
// unloaded by then, so their frames have no module name: the slow unwinder finds the
// libOpenNI2 frames below them, by which they are told. The file driver's player thread leaks a
// block with no libOpenNI2 frame below it: told by the driver's name where a test keeps the
// driver loaded.
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libOpenNI2.so\n"
         "leak:libOniFile.so\n";
}

// ThreadSanitizer: as openni2_tsan.supp, which says why.
extern "C" const char* __tsan_default_suppressions() {
  return "mutex:libOpenNI2.so\n"
         "mutex:libOniFile.so\n"
         "deadlock:libOpenNI2.so\n"
         "deadlock:libOniFile.so\n"
         "thread:libOniFile.so\n";
}
