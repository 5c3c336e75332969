// Point clouds as binary little-endian PLY files: `x y z` as float32 metres, then `red green
// blue` as uchar when the cloud has colours, one vertex per point in the cloud's order.
//
// On the caller's thread; blocks on the file system.
#pragma once

#include <optional>
#include <string>

#include "capture/points/point_cloud.h"

namespace depthscope {

// The header WritePlyFile writes for `cloud`, up to and with "end_header\n".
std::string PlyHeader(const PointCloud& cloud);

// Why `path` cannot take a new PLY file (anything there, even a dangling link); none when free.
std::optional<std::string> PlyTargetProblem(const std::string& path);

// Writes `cloud` as `path`, which must not exist: the file is written as path + ".part",
// created new, and renamed to `path` without replacing anything, so that a file of that name is
// never overwritten and a whole file is all `path` ever names. On failure nothing is left and
// `error` reads "PATH: reason".
bool WritePlyFile(const std::string& path, const PointCloud& cloud, std::string* error);

}  // namespace depthscope
