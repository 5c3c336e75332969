// A library that the dispatcher's tests never place where a back end needing it would look.
extern "C" __attribute__((visibility("default"))) int PhantomDependency() {
  return 1;
}
