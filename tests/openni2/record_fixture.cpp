// Records the test driver with OpenNI2's recorder, for the viewer's playback tests:
//   openni2_record_fixture FILE.oni SECONDS [depth|colour]
// (with a stream named, that stream alone)
// Exits 0 when the file was written, 1 with OpenNI2's reason on standard error otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/openni2/test_recording.h"

int main(int argc, char** argv) {
  using depthscope::openni2test::RecordedStreams;
  const std::string only = argc == 4 ? argv[3] : "";
  if ((argc != 3 && argc != 4) || (argc == 4 && only != "depth" && only != "colour")) {
    std::fprintf(stderr, "usage: openni2_record_fixture FILE.oni SECONDS [depth|colour]\n");
    return 2;
  }
  const RecordedStreams streams = only == "depth"    ? RecordedStreams::kDepthOnly
                                  : only == "colour" ? RecordedStreams::kColourOnly
                                                     : RecordedStreams::kDepthAndColour;
  std::string error;
  if (!depthscope::openni2test::RecordFromTestDriver(argv[1], std::atof(argv[2]), &error,
                                                     streams)) {
    std::fprintf(stderr, "openni2_record_fixture: cannot record %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
