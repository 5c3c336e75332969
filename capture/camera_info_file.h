// A calibration made elsewhere: the camera_info YAML files that camera-calibration tools write
// (image_width, image_height, camera_name, camera_matrix, distortion_model,
// distortion_coefficients, rectification_matrix, projection_matrix), read with yaml-cpp.
//
// What is taken: the size, the camera matrix (a pinhole without skew) and the distortion
// ("plumb_bob" with its five coefficients, or "none"). The rectification and projection
// matrices are checked for their shape and otherwise left: the stream's pictures are not
// rectified. camera_name is not needed. A lens file says nothing of the depth unit nor of where
// the other camera sits; the frame source keeps the runtime's (pipeline/frame_source.h).
//
// The caller's thread; ReadCameraInfoFile blocks on the file system. Nothing throws.
#pragma once

#include <optional>
#include <string>

#include "runtime/cam_records.h"

namespace depthscope {

// Files larger than this are refused unread: a camera_info file takes some hundreds of bytes.
inline constexpr size_t kMaxCameraInfoBytes = 64 * 1024;

// The calibration `text` gives (source kCalibrationSourceFile, identity transform, no depth
// unit), or none with one line saying what is wrong, starting with `path`, in `error`.
std::optional<StreamCalibration> ParseCameraInfo(const std::string& text, const std::string& path,
                                                 std::string* error);

// The calibration of the camera_info file `path`, or none with the reason in `error`.
std::optional<StreamCalibration> ReadCameraInfoFile(const std::string& path, std::string* error);

}  // namespace depthscope
