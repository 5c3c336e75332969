// Calibration files made elsewhere (camera_info YAML): a calibration tool's file read as it
// means, and malformed files refused with one line naming the file and what is wrong.
#include "capture/camera_info_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "runtime/cam_labels.h"
#include "tests/runtime/temp_dir.h"

namespace depthscope {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// As a calibration tool writes it for a 640x480 camera.
const std::string kToolFile = R"(image_width: 640
image_height: 480
camera_name: depth_camera
camera_matrix:
  rows: 3
  cols: 3
  data: [580.5, 0, 314.25, 0, 581.75, 246.5, 0, 0, 1]
distortion_model: plumb_bob
distortion_coefficients:
  rows: 1
  cols: 5
  data: [-0.125, 0.25, 0.001, -0.002, 0.0625]
rectification_matrix:
  rows: 3
  cols: 3
  data: [1, 0, 0, 0, 1, 0, 0, 0, 1]
projection_matrix:
  rows: 3
  cols: 4
  data: [580.5, 0, 314.25, 0, 0, 581.75, 246.5, 0, 0, 0, 1, 0]
)";

// kToolFile with `from` replaced by `to`.
std::string Edited(const std::string& from, const std::string& to) {
  // Works on a copy, so kToolFile stays the same for the other cases.
  std::string text = kToolFile;
  // Only the first match is replaced. Where a text occurs more than once, as "rows: 3" does, the
  // pattern must carry enough of its surroundings to hit the intended matrix.
  const size_t at = text.find(from);
  // A pattern that is not in the file is reported by its text here; replace would then throw
  // std::out_of_range, so a stale edit cannot pass as an unchanged file.
  EXPECT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  return text;
}

TEST(CameraInfoFile, ACalibrationToolsFileGivesItsPinholeAndDistortion) {
  std::string error;
  const std::optional<StreamCalibration> c = ParseCameraInfo(kToolFile, "depth.yaml", &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->width, 640u);
  EXPECT_EQ(c->height, 480u);
  // The four pinhole values differ from one another, so a swapped index shows. They are exact in
  // binary, which makes comparing with == sound.
  EXPECT_EQ(c->fx, 580.5f) << "fx is the matrix's first entry";
  EXPECT_EQ(c->fy, 581.75f) << "fy is the fifth";
  EXPECT_EQ(c->cx, 314.25f) << "cx is the third";
  EXPECT_EQ(c->cy, 246.5f) << "cy is the sixth";
  EXPECT_EQ(c->distortionModel, kDistortionBrownConrady);
  const float k[] = {-0.125f, 0.25f, 0.001f, -0.002f, 0.0625f};
  // The coefficients must keep the file's order. 0.001 and -0.002 have no exact binary form, so
  // they have to be rounded to the same float as the literals.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c->distortion[i], k[i]) << "coefficient " << i;
  EXPECT_EQ(c->source, kCalibrationSourceFile);
  EXPECT_EQ(c->rotation[0], 1.0f);
  EXPECT_EQ(c->rotation[4], 1.0f);
}

TEST(CameraInfoFile, AFileWithoutDistortionHasNone) {
  std::string error;
  // Only the size and the camera matrix are given: the distortion, rectification and projection
  // entries are optional.
  const std::string text =
      "image_width: 320\nimage_height: 240\ncamera_matrix:\n  rows: 3\n"
      "  cols: 3\n  data: [260, 0, 160, 0, 260, 120, 0, 0, 1]\n";
  const std::optional<StreamCalibration> c = ParseCameraInfo(text, "plain.yaml", &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->distortionModel, kDistortionNone);
  // Only the model's name changes; the five coefficients stay. The contradiction must be refused,
  // since dropping them would silently lose a real distortion.
  const std::optional<StreamCalibration> none = ParseCameraInfo(
      Edited("distortion_model: plumb_bob", "distortion_model: none"), "none.yaml", &error);
  EXPECT_FALSE(none) << "non-zero coefficients under \"none\" taken";
}

TEST(CameraInfoFile, MalformedFilesAreRefusedNamingTheFileAndTheFault) {
  // fault is the message shown if the case fails, saying what was wrongly accepted; reason is a
  // fragment the error text must contain.
  struct Case {
    const char* fault;
    // Owns its text, because Edited returns a temporary string that a pointer would outlive.
    std::string text;
    const char* reason;
  };
  // The edited cases change one thing in a good file, so the expected reason is the one reached.
  // Patterns are chosen for their first match: "[580.5, 0, 314.25" also begins the projection
  // matrix's data, but the camera matrix comes first, and "rows: 3, cols: 4" on two lines fits the
  // projection matrix alone.
  const Case cases[] = {
      {"text that is not YAML taken", "image_width: [640\n", "not YAML"},
      {"a list taken for the map", "- 640\n- 480\n", "not a camera_info map"},
      {"a missing width taken", Edited("image_width: 640\n", ""), "image_width is missing"},
      {"a negative height taken", Edited("image_height: 480", "image_height: -480"),
       "image_height is not a whole number"},
      {"a width that is not a number taken", Edited("image_width: 640", "image_width: wide"),
       "image_width is not a whole number"},
      {"a missing camera matrix taken", "image_width: 640\nimage_height: 480\n",
       "camera_matrix is missing"},
      {"a 3x4 camera matrix taken",
       Edited("  rows: 3\n  cols: 3\n  data: [580.5", "  rows: 3\n  cols: 4\n  data: [580.5"),
       "camera_matrix is 3x4, not 3x3"},
      {"a short data list read past its end",
       Edited("[580.5, 0, 314.25, 0, 581.75, 246.5, 0, 0, 1]", "[580.5, 0, 314.25]"),
       "camera_matrix data holds 3 numbers, not rows x cols = 9"},
      {"a word among the numbers taken", Edited("581.75, 246.5", "fy, 246.5"),
       "camera_matrix data holds something that is not a number"},
      {"a zero focal length taken", Edited("[580.5, 0, 314.25", "[0, 0, 314.25"),
       "focal lengths are not positive"},
      {"a skewed matrix taken", Edited("[580.5, 0, 314.25", "[580.5, 2, 314.25"), "skew"},
      {"a matrix that is no pinhole taken", Edited("0, 0, 1]\ndistortion", "0, 0, 2]\ndistortion"),
       "not a pinhole's"},
      {"an unsupported model taken as plumb_bob",
       Edited("distortion_model: plumb_bob", "distortion_model: equidistant"),
       "distortion_model \"equidistant\" is not supported"},
      {"four coefficients taken for plumb_bob",
       Edited("  cols: 5\n  data: [-0.125, 0.25, 0.001, -0.002, 0.0625]",
              "  cols: 4\n  data: [-0.125, 0.25, 0.001, -0.002]"),
       "plumb_bob takes 5"},
      {"a projection matrix of the wrong shape taken",
       Edited("  rows: 3\n  cols: 4", "  rows: 4\n  cols: 3"), "projection_matrix is 4x3, not 3x4"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, so a message left by the previous one cannot satisfy the checks.
    std::string error;
    EXPECT_FALSE(ParseCameraInfo(c.text, "/calib/cam.yaml", &error)) << c.fault;
    EXPECT_THAT(error, StartsWith("/calib/cam.yaml: ")) << c.fault;
    EXPECT_THAT(error, HasSubstr(c.reason)) << c.fault;
    // Even a newline at the end of the message is refused.
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.fault << ": more than one line";
  }
}

TEST(CameraInfoFile, AFileThatCannotBeReadIsNamed) {
  // This is depthscope::testing::TempDir, a type; GoogleTest's ::testing::TempDir is a function
  // and could not declare a variable.
  testing::TempDir dir;
  std::string error;
  const std::string missing = (dir.path() / "missing.yaml").string();
  EXPECT_FALSE(ReadCameraInfoFile(missing, &error));
  EXPECT_THAT(error, StartsWith(missing + ": "));
  // On Linux a folder can be opened for reading and fails only at the read, so the message must
  // come from a check of what kind of file it is.
  EXPECT_FALSE(ReadCameraInfoFile(dir.path().string(), &error)) << "a folder read";
  EXPECT_THAT(error, HasSubstr("not a regular file"));
  const std::string good = (dir.path() / "good.yaml").string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read back.
  std::ofstream(good) << kToolFile;
  EXPECT_TRUE(ReadCameraInfoFile(good, &error)) << error;
}

}  // namespace
}  // namespace depthscope
