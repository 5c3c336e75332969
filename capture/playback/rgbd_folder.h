// The layout of an RGB-D folder, as the public RGB-D SLAM benchmarks publish their sequences:
// rgb/ and depth/ hold PNG files named by timestamp, rgb.txt and depth.txt list "timestamp
// file" per frame after '#' comment lines. Ours adds depthscope.txt, which keeps the depth
// scale; a folder without it is a public sequence, 5000 depth units per metre.
//
// Every function runs on the caller's thread and blocks on the file system. Problems are
// written to `diagnostics` as one line naming the file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace depthscope::rgbd {

enum class StreamKind { kColor, kDepth };

inline constexpr const char* kColorList = "rgb.txt";
inline constexpr const char* kDepthList = "depth.txt";
inline constexpr const char* kColorFolder = "rgb";
inline constexpr const char* kDepthFolder = "depth";
inline constexpr const char* kMetadataFile = "depthscope.txt";
// Depth units per metre of a folder without our metadata file (the public sequences).
inline constexpr double kPublicDepthScale = 5000.0;

constexpr const char* ListName(StreamKind kind) {
  return kind == StreamKind::kColor ? kColorList : kDepthList;
}
constexpr const char* FolderName(StreamKind kind) {
  return kind == StreamKind::kColor ? kColorFolder : kDepthFolder;
}

struct ListEntry {
  double stamp = 0;  // seconds
  std::string file;  // relative to the folder
  bool bad = false;  // found unreadable once: skipped without a second report
};

// `folder` joined with a relative `name`.
std::string PathIn(const std::string& folder, const std::string& name);

// The timestamp as the lists and file names write it: seconds with six decimals.
std::string StampText(double seconds);

// Reads a list file of `folder`. False when it cannot be opened; malformed lines are reported
// (unless `diagnostics` is null) and skipped. The entries come out in timestamp order (stable for
// equal stamps).
bool ReadList(const std::string& folder, StreamKind kind, std::vector<ListEntry>* entries,
              std::FILE* diagnostics);

// The list file's three header lines, in the public sequences' style.
std::string ListHeader(StreamKind kind, const std::string& source);

// Depth units per metre of `folder`: the metadata file's, or kPublicDepthScale without one.
// A malformed file is reported and counts as absent.
double ReadDepthScale(const std::string& folder, std::FILE* diagnostics);

// The metadata file's text for `unitsPerMetre`.
std::string DepthScaleText(double unitsPerMetre);

// Writes the metadata file; false with the reason in `error`.
bool WriteDepthScale(const std::string& folder, double unitsPerMetre, std::string* error);

}  // namespace depthscope::rgbd
