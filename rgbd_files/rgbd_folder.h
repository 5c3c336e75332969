// The layout of an RGB-D folder, as the public RGB-D SLAM benchmarks publish their sequences:
// rgb/ and depth/ hold PNG files named by timestamp, rgb.txt and depth.txt list "timestamp
// file" per frame after '#' comment lines. Ours adds depthscope.txt, which keeps the depth
// scale; a folder without it is a public sequence, 5000 depth units per metre.
//
// Every function runs on the caller's thread and blocks on the file system. Problems are
// written to `diagnostics` as one line naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "depthscope/rgbd_files/frame_list.h"

namespace depthscope::rgbd {

enum class StreamKind { kColour, kDepth };

inline constexpr const char* kColourList = "rgb.txt";
inline constexpr const char* kDepthList = "depth.txt";
inline constexpr const char* kColourFolder = "rgb";
inline constexpr const char* kDepthFolder = "depth";
inline constexpr const char* kMetadataFile = "depthscope.txt";
// Read limits: a list line takes some 40 bytes, so a list of 64 MiB names over a million
// frames (nine hours at 30 frames per second); the metadata file holds one line.
inline constexpr size_t kMaxListBytes = 64 * 1024 * 1024;
inline constexpr size_t kMaxMetadataBytes = 64 * 1024;
// Depth units per metre of a folder without our metadata file (the public sequences).
inline constexpr double kPublicDepthScale = 5000.0;

constexpr const char* ListName(StreamKind kind) {
  return kind == StreamKind::kColour ? kColourList : kDepthList;
}
constexpr const char* FolderName(StreamKind kind) {
  return kind == StreamKind::kColour ? kColourFolder : kDepthFolder;
}

// A frame of a list as a value of its own, for the tools and tests that read a list (playback
// keeps the FrameList).
struct ListEntry {
  double stamp = 0;  // seconds
  std::string file;  // relative to the folder
};

// `folder` joined with a relative `name`.
std::string PathIn(const std::string& folder, const std::string& name);

// The timestamp as the lists and file names write it: seconds with six decimals.
std::string StampText(double seconds);
// The stamp its text reads back as: rounded to the microsecond. Allocates nothing.
double NamedStamp(double seconds);

// Whether a list's file name would lead out of the folder: absolute, or with a ".." component.
bool NameLeavesFolder(std::string_view name);

// The frames of a list's `text` into `frames` (emptied first): lines that are not "timestamp
// file", and names that leave the folder, are skipped into `skipped`, naming their line. A UTF-8
// byte-order mark may open the text. The frames come out in timestamp order (stable for equal
// stamps). Linear in the text, but for the sort.
void ParseList(std::string_view text, SkippedLines* skipped, FrameList* frames);

// As above, reporting the skipped lines of the list `path` to `diagnostics` (unless null).
void ParseList(std::string_view text, const std::string& path, FrameList* frames,
               std::FILE* diagnostics);

// Reads a list file of `folder`, a regular file of at most kMaxListBytes, with ParseList,
// into values of their own. False when it cannot be read (reported unless `diagnostics` is
// null). Playback reads lists once for all its readers instead (list_cache.h).
bool ReadList(const std::string& folder, StreamKind kind, std::vector<ListEntry>* entries,
              std::FILE* diagnostics);

// The list file's three header lines, in the public sequences' style.
std::string ListHeader(StreamKind kind, const std::string& source);

// The depth scale a metadata text gives, or nothing when it gives no valid one.
std::optional<double> ParseDepthScale(std::string_view text);

// Depth units per metre of `folder`: the metadata file's, or kPublicDepthScale without one.
// A malformed file, or one that is not a regular file of at most kMaxMetadataBytes, is
// reported and counts as absent.
double ReadDepthScale(const std::string& folder, std::FILE* diagnostics);

// The metadata file's text for `unitsPerMetre`.
std::string DepthScaleText(double unitsPerMetre);

// Writes the metadata file; false with the reason in `error`.
bool WriteDepthScale(const std::string& folder, double unitsPerMetre, std::string* error);

}  // namespace depthscope::rgbd
