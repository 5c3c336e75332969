// --save-ply FILE: made by main, lent to the viewer, which hands it the point cloud of the last
// depth frame it showed when it ends; main reads whether that worked for the exit status.
//
// On the viewer's thread; Write blocks on the file system.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "capture/points/point_cloud.h"

namespace depthscope {

class PlyExport {
 public:
  // `diagnostics` (borrowed, must outlive the object) receives the line of a failure.
  PlyExport(std::string path, std::FILE* diagnostics)
      : path_(std::move(path)), diagnostics_(diagnostics) {}

  // Writes `cloud` (none: no depth frame shown, or no calibration to make it with) once; a
  // file that appeared meanwhile is not replaced. A failure is one line on the diagnostics.
  void Write(const std::optional<PointCloud>& cloud);
  bool Failed() const { return failed_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  std::FILE* diagnostics_;  // borrowed
  bool written_ = false;
  bool failed_ = false;
};

}  // namespace depthscope
