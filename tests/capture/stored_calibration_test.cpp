// A device's calibration files named in the configuration store: found under the device's own
// key for its kind, nothing said when the store names none, and one line naming the store, the
// device, the kind and the cause when what it names cannot be used.
#include "capture/stored_calibration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "runtime/cam_labels.h"
#include "tests/runtime/temp_dir.h"

namespace depthscope {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr char kDevice[] = "Model Webcam (serial WC0002)";

const std::string kLensFile = R"(image_width: 640
image_height: 480
camera_matrix:
  rows: 3
  cols: 3
  data: [600, 0, 319.5, 0, 610, 239.5, 0, 0, 1]
distortion_model: plumb_bob
distortion_coefficients:
  rows: 1
  cols: 5
  data: [0.1, 0, 0, 0, 0]
rectification_matrix:
  rows: 3
  cols: 3
  data: [1, 0, 0, 0, 1, 0, 0, 0, 1]
projection_matrix:
  rows: 3
  cols: 4
  data: [600, 0, 319.5, 0, 0, 610, 239.5, 0, 0, 0, 1, 0]
)";

struct Case {
  const char* name;
  std::string keyLines;  // the store's lines after the Dispatch key; LENS names the lens file
  const char* kind;
  bool found;
  const char* errorHas;  // "" when nothing is to be said
};

class StoredCalibrationCase : public ::testing::TestWithParam<Case> {};

TEST_P(StoredCalibrationCase, FoundOrToldInOneLine) {
  const Case& c = GetParam();
  testing::TempDir dir;
  const std::string lens = dir.Write("webcam.yaml", kLensFile).string();
  std::string lines = c.keyLines;
  for (size_t at; (at = lines.find("LENS")) != std::string::npos;) lines.replace(at, 4, lens);
  const std::filesystem::path store =
      dir.Write("registry.reg",
                "Windows Registry Editor Version 5.00\n\n"
                "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Dispatch]\n"
                "\"Core\"=\"/nowhere/libvcam.so\"\n\n" +
                    lines);
  StoreEnvironment env;
  env.registry = store.string();
  std::string error = "left from before";
  const std::optional<StreamCalibration> found =
      ReadStoredCalibration(env, kDevice, c.kind, &error);
  EXPECT_EQ(found.has_value(), c.found);
  if (c.found) {
    EXPECT_EQ(found->fx, 600.0f);
    EXPECT_EQ(found->fy, 610.0f);
    EXPECT_EQ(found->source, kCalibrationSourceFile);
  }
  if (*c.errorHas == '\0') {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_THAT(error, HasSubstr(c.errorHas));
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
  }
}

const std::string kKey =
    "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Calibration\\" + std::string(kDevice) + "]\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, StoredCalibrationCase,
    ::testing::Values(
        Case{"ItsOwnKindIsFound", kKey + "\"colour\"=\"LENS\"\n", "colour", true, ""},
        Case{"KeyAndValueNamesCompareWithoutCase",
             "[hkey_local_machine\\software\\cameraruntime\\calibration\\model webcam (serial "
             "wc0002)]\n\"COLOUR\"=\"LENS\"\n",
             "colour", true, ""},
        Case{"AnotherKindIsNotTakenForIt", kKey + "\"colour\"=\"LENS\"\n", "depth", false, ""},
        Case{"AnotherDevicesKeyIsNotTakenForIt",
             "[HKEY_LOCAL_MACHINE\\Software\\CameraRuntime\\Calibration\\Model Webcam]\n"
             "\"colour\"=\"LENS\"\n",
             "colour", false, ""},
        Case{"NoCalibrationKeySaysNothing", "", "colour", false, ""},
        Case{"AFileThatIsNotThereIsNamedWithTheDeviceAndKind",
             kKey + "\"colour\"=\"/nowhere/webcam.yaml\"\n", "colour", false,
             "calibration of Model Webcam (serial WC0002) (colour): /nowhere/webcam.yaml: "},
        Case{"AnEmptyFileNameIsRefused", kKey + "\"colour\"=\"\"\n", "colour", false,
             "names no file"},
        Case{"ANumberIsNoFileName", kKey + "\"colour\"=dword:00000001\n", "colour", false,
             "\"colour\""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(StoredCalibration, NoStoreFileSaysNothing) {
  testing::TempDir dir;
  StoreEnvironment env;
  env.registry = (dir.path() / "absent.reg").string();
  std::string error;
  EXPECT_FALSE(ReadStoredCalibration(env, kDevice, "colour", &error));
  EXPECT_EQ(error, "");
}

TEST(StoredCalibration, AMalformedLensFileIsNamedAfterTheStore) {
  testing::TempDir dir;
  const std::string lens = dir.Write("bad.yaml", "image_width: [\n").string();
  const std::filesystem::path store =
      dir.Write("registry.reg",
                "Windows Registry Editor Version 5.00\n\n" + kKey + "\"depth\"=\"" + lens + "\"\n");
  StoreEnvironment env;
  env.registry = store.string();
  std::string error;
  EXPECT_FALSE(ReadStoredCalibration(env, kDevice, "depth", &error));
  EXPECT_THAT(error, StartsWith(store.string() + ": calibration of " + kDevice +
                                " (depth): " + lens + ": "));
}

}  // namespace
}  // namespace depthscope
