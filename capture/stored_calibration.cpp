/*
 * Reads a value from the store as a path, then reads the file at that path as a calibration.
 * `error` stays empty unless a value is there that cannot be used, so the caller can tell a device
 * with nothing stored from one with a bad entry.
 */
#include "capture/stored_calibration.h"

#include <variant>

#include "capture/camera_info_file.h"
#include "runtime/utf.h"

namespace depthscope {

std::optional<StreamCalibration> ReadStoredCalibration(const StoreEnvironment& env,
                                                       const std::string& deviceName,
                                                       std::string_view kind, std::string* error) {
  error->clear();
  const std::filesystem::path file = ChooseStoreFile(env);
  const std::string key = std::string(kCalibrationKey) + "\\" + deviceName;
  std::variant<std::u16string, StoreError> value = ReadStoreString(file, key, kind);
  if (const StoreError* failed = std::get_if<StoreError>(&value)) {
    // These failures mean a value exists but cannot be a file name; the rest count as nothing
    // stored.
    switch (failed->failure) {
      case StoreFailure::kOtherType:
      case StoreFailure::kTooLong:
      case StoreFailure::kHoldsNul:
        *error = Describe(*failed);
        break;
      default:
        break;  // nothing stored for this device
    }
    return std::nullopt;
  }
  const std::string path = Utf16ToUtf8Lenient(std::get<std::u16string>(value));
  const std::string where =
      file.string() + ": calibration of " + deviceName + " (" + std::string(kind) + "): ";
  if (path.empty()) {
    *error = where + "names no file";
    return std::nullopt;
  }
  std::string why;
  std::optional<StreamCalibration> calibration = ReadCameraInfoFile(path, &why);
  if (!calibration) *error = where + why;
  return calibration;
}

}  // namespace depthscope
