// A device's calibration files named in the configuration store (runtime/config_store.h), for a
// camera that tells none (a UVC webcam) or whose own is to be replaced, under a key per device
// named as --list-devices names it:
//
//   [HKEY_LOCAL_MACHINE\Software\CameraRuntime\Calibration\Model Webcam (serial WC0002)]
//   "colour"="/home/me/calibration/webcam.yaml"
//   "depth"="/home/me/calibration/webcam-depth.yaml"
//
// Each value names a camera_info file (capture/camera_info_file.h). The viewer applies it as it
// applies --calibration, which wins over it.
//
// The caller's thread; blocks on the file system (the store, the file). Nothing throws.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/cam_records.h"
#include "runtime/config_store.h"

namespace depthscope {

inline constexpr std::string_view kCalibrationKey =
    "HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Calibration";

// The calibration the store (ChooseStoreFile(env)) names for `kind` ("depth", "colour") of the
// device `deviceName`. None and `error` empty when the store names none (no store, no such key
// or value: the store's own faults are the session bootstrap's to report); none with one line
// in `error` ("STORE: calibration of DEVICE: why") when the value is no usable file name or the
// file is no usable camera_info file.
std::optional<StreamCalibration> ReadStoredCalibration(const StoreEnvironment& env,
                                                       const std::string& deviceName,
                                                       std::string_view kind, std::string* error);

}  // namespace depthscope
