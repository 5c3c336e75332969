// Builds a libfreenect dump folder (the replay format: INDEX.txt, d-SECONDS-STAMP.pgm,
// r-SECONDS-STAMP.ppm) from a shared RGB-D sequence, for the tests that run the Kinect back end
// on the replay library and play dump folders back. Depth is written as the raw disparity the
// model gives for the sequence's distance (its own copy of the model's formula), so that the
// values a test expects come from what was written, not from the code under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace depthscope::kinecttest {

inline constexpr uint32_t kWidth = 640;
inline constexpr uint32_t kHeight = 480;

// The model's formula, written out again: millimetres of a raw value, unrounded (0 for 2047).
double FormulaMillimetres(uint16_t raw);

struct DumpFrames {
  std::vector<std::vector<uint16_t>> depthRaw;  // 640x480 raw values per depth frame, in order
  std::vector<std::vector<uint8_t>> colourRgb;  // 640x480x3 bytes per colour frame, in order
  std::vector<std::string> files;               // INDEX.txt's lines, in order
  // The device's 60 MHz stamp of each frame, in order, before it wraps at 32 bits: the
  // sequence's time from its first frame, from kFirstDeviceTick.
  std::vector<int64_t> depthTicks;
  std::vector<int64_t> colourTicks;
};

// The first frame's device stamp: 0.2 s before the 32-bit count wraps, so that a dump of more
// than 0.2 s holds stamps on both sides of the wrap.
inline constexpr int64_t kFirstDeviceTick = (int64_t{1} << 32) - 12'000'000;

// Writes the dump of `sequence` (a folder with depth.txt and rgb.txt) into `dump` (made if
// needed): every frame of both lists, interleaved in timestamp order, named with the stamps a
// Kinect would give them (DumpFrames::depthTicks, wrapped to 32 bits). At most `maxPairs`
// frames of each kind. False with the reason in `error`.
bool WriteDumpFromSequence(const std::filesystem::path& sequence, const std::filesystem::path& dump,
                           size_t maxPairs, DumpFrames* frames, std::string* error);

// Writes one depth or colour frame file as the replay library reads it.
bool WriteDepthFile(const std::filesystem::path& path, const std::vector<uint16_t>& raw);
bool WriteColourFile(const std::filesystem::path& path, const std::vector<uint8_t>& rgb);

}  // namespace depthscope::kinecttest
