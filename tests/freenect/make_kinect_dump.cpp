// make_kinect_dump SEQUENCE DUMP EXPECTED [PAIRS]: writes the dump of a shared RGB-D sequence
// (kinect_dump_writer.h) and, into EXPECTED, the viewer's console line for each depth frame:
// the millimetres of the raw value written at (240, 240), by the model's formula rounded.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/freenect/kinect_dump_writer.h"

int main(int argc, char** argv) {
  using namespace depthscope::kinecttest;
  if (argc < 4) {
    std::fprintf(stderr, "usage: make_kinect_dump SEQUENCE DUMP EXPECTED [PAIRS]\n");
    return 2;
  }
  const size_t pairs = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 1000;
  DumpFrames frames;
  std::string error;
  if (!WriteDumpFromSequence(argv[1], argv[2], pairs, &frames, &error)) {
    std::fprintf(stderr, "make_kinect_dump: %s\n", error.c_str());
    return 1;
  }
  std::FILE* expected = std::fopen(argv[3], "w");
  if (expected == nullptr) return 1;
  for (const std::vector<uint16_t>& raw : frames.depthRaw) {
    std::fprintf(expected, "%ld\n", std::lround(FormulaMillimetres(raw[240 * kWidth + 240])));
  }
  return std::fclose(expected) == 0 ? 0 : 1;
}
