// A shared library that loads but lacks the camera runtime's entry point, for the fault matrix.
extern "C" __attribute__((visibility("default"))) int depthscope_not_a_runtime() {
  return 0;
}
