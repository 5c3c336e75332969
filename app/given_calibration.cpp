#include "app/given_calibration.h"

#include <string>

#include "capture/camera_info_file.h"

namespace depthscope {

std::optional<GivenCalibrations> ReadGivenCalibrations(const ViewerOptions& options,
                                                       std::FILE* diagnostics) {
  GivenCalibrations given;
  bool usable = true;
  auto read = [&](const std::string& path, std::optional<StreamCalibration>* out) {
    if (path.empty()) return;
    std::string error;
    *out = ReadCameraInfoFile(path, &error);
    if (*out) return;
    std::fprintf(diagnostics, "depthscope: %s\n", error.c_str());
    usable = false;
  };
  read(options.depthCalibrationFile, &given.depth);
  read(options.colourCalibrationFile, &given.colour);
  if (!usable) return std::nullopt;
  return given;
}

}  // namespace depthscope
