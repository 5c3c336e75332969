/*
 * Loads stream calibrations from the files the options name or from the configuration store,
 * reporting problems as diagnostics lines.
 */
#include "app/given_calibration.h"

#include <string>

#include "capture/camera_info_file.h"
#include "capture/stored_calibration.h"

namespace depthscope {

std::optional<GivenCalibrations> ReadGivenCalibrations(const ViewerOptions& options,
                                                       std::FILE* diagnostics) {
  GivenCalibrations given;
  bool usable = true;
  // An empty path means no file was given: the member stays empty and usable is left alone.
  auto read = [&](const std::string& path, std::optional<StreamCalibration>* out) {
    if (path.empty()) return;
    std::string error;
    *out = ReadCameraInfoFile(path, &error);
    if (*out) return;
    std::fprintf(diagnostics, "depthscope: %s\n", error.c_str());
    usable = false;
  };
  // Both files are read before usable is judged, so two bad ones each get their line.
  read(options.depthCalibrationFile, &given.depth);
  read(options.colourCalibrationFile, &given.colour);
  if (!usable) return std::nullopt;
  return given;
}

std::optional<StreamCalibration> StoredCalibrationOf(const std::string& device, const char* kind,
                                                     std::FILE* diagnostics) {
  std::string error;
  std::optional<StreamCalibration> stored =
      ReadStoredCalibration(StoreEnvironment::FromProcess(), device, kind, &error);
  // No result with an empty error means the store names no calibration, which is not reported.
  if (!error.empty()) std::fprintf(diagnostics, "depthscope: %s\n", error.c_str());
  return stored;
}

}  // namespace depthscope
