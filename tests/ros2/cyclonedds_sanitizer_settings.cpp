// Sanitizer settings for test programs that run Cyclone DDS: as cyclonedds_tsan.supp, which
// says why. Linked as an object, so that the sanitizers' runtime finds the hook in the program.
extern "C" const char* __tsan_default_suppressions() {
  return "race:libddsc.so\n";
}
