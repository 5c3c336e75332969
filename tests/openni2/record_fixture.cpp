// Records the test driver with OpenNI2's recorder, for the viewer's playback tests:
//   openni2_record_fixture FILE.oni SECONDS
// Exits 0 when the file was written, 1 with OpenNI2's reason on standard error otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/openni2/test_recording.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: openni2_record_fixture FILE.oni SECONDS\n");
    return 2;
  }
  std::string error;
  if (!depthscope::openni2test::RecordFromTestDriver(argv[1], std::atof(argv[2]), &error)) {
    std::fprintf(stderr, "openni2_record_fixture: cannot record %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
