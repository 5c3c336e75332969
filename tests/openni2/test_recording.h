// Recordings made with OpenNI2's recorder from the test driver, for the playback tests: both
// streams (or one of them), depth at 320x240 in millimetres and colour at 640x480 YUYV, the sizes
// the viewer shows (about 23 MB a second). Needs LD_LIBRARY_PATH at the private driver folder; set
// DEPTHSCOPE_ONI_TEST_COUNTING=1 first for frames that carry their index in the depth sample (120,
// 120).
//
// Blocking: initialises OpenNI2, records for `seconds`, and shuts OpenNI2 down again, so that
// no other user of OpenNI2 may be alive in the process meanwhile.
#pragma once

#include <string>

namespace depthscope::openni2test {

enum class RecordedStreams { kDepthAndColour, kDepthOnly, kColourOnly };

// True when the file was written; otherwise false with OpenNI2's reason in *error.
bool RecordFromTestDriver(const std::string& path, double seconds, std::string* error,
                          RecordedStreams streams = RecordedStreams::kDepthAndColour);

}  // namespace depthscope::openni2test
