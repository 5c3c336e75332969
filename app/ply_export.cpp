/*
 * Makes a single attempt at the save and latches its outcome, so later calls do nothing.
 */
#include "app/ply_export.h"

#include "capture/points/ply_file.h"
#include "runtime/printable_text.h"

namespace depthscope {

void PlyExport::Write(const std::optional<PointCloud>& cloud) {
  if (written_ || failed_) return;
  // Stands when there is no cloud, as && then skips WritePlyFile.
  std::string error = path_ + ": no depth frame with a calibration to make points of was shown";
  if (cloud && WritePlyFile(path_, *cloud, &error)) {
    written_ = true;
    return;
  }
  failed_ = true;
  std::fprintf(diagnostics_, "depthscope: --save-ply %s\n", Printable(error).c_str());
}

}  // namespace depthscope
