// A depth frame's point cloud and its PLY file: the points in pixel order, colours from the
// right colour pixel (registered grids of other sizes, the transform otherwise, none without a
// calibration), and files that never replace anything.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "capture/points/ply_file.h"
#include "capture/points/point_cloud.h"
#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace depthscope {
namespace {

namespace fs = std::filesystem;

// A 4 x 2 depth frame, one sample missing, at 1 mm a unit.
constexpr uint32_t kWidth = 4, kHeight = 2;
const std::vector<uint16_t> kDepth = {1000, 0, 2000, 1500, 500, 600, 700, 800};

StreamCalibration DepthCalibration(bool registered) {
  StreamCalibration c =
      PinholeCalibration(kWidth, kHeight, 2.0, 2.0, 1.5, 0.5, 0.001f, kCalibrationSourceExact);
  if (registered) c.flags = kCalibrationRegistered;
  return c;
}

DepthPicture Depth() {
  return {reinterpret_cast<const uint8_t*>(kDepth.data()), kWidth * 2, kWidth, kHeight};
}

// A colour picture whose pixel (x, y) reads red x, green y, blue 7 (in `order`).
std::vector<uint8_t> ColourPixels(uint32_t width, uint32_t height, ColourOrder order) {
  std::vector<uint8_t> pixels(4 * width * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[4 * (y * width + x)];
      p[order == ColourOrder::kBgra ? 2 : 0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[order == ColourOrder::kBgra ? 0 : 2] = 7;
      p[3] = 255;
    }
  return pixels;
}

TEST(PointCloud, PointsComeInPixelOrderWithoutTheMissingSample) {
  const PointCloud cloud = BuildPointCloud(DepthCalibration(false), Depth(), 0, nullptr, {});
  ASSERT_EQ(cloud.Count(), 7u);
  EXPECT_TRUE(cloud.rgb.empty()) << "colours without a colour picture";
  // Pixel (0, 0) at 1 m: x = (0 - 1.5) / 2, y = (0 - 0.5) / 2.
  EXPECT_FLOAT_EQ(cloud.xyz[0], -0.75f);
  EXPECT_FLOAT_EQ(cloud.xyz[1], -0.25f);
  EXPECT_FLOAT_EQ(cloud.xyz[2], 1.0f);
  EXPECT_FLOAT_EQ(cloud.xyz[5], 2.0f) << "the second point is not pixel (2, 0)";
  EXPECT_FLOAT_EQ(cloud.xyz[3 * 6 + 2], 0.8f) << "the last point is not pixel (3, 1)";
}

TEST(PointCloud, AGivenUnitWinsAndACalibrationOfAnotherSizeIsScaled) {
  StreamCalibration full = DepthCalibration(false);
  full.width = 2 * kWidth;
  full.height = 2 * kHeight;
  full.fx = full.fy = 4.0f;
  full.cx = 3.0f;
  full.cy = 1.0f;
  const PointCloud cloud = BuildPointCloud(full, Depth(), 0.002f, nullptr, {});
  ASSERT_EQ(cloud.Count(), 7u);
  EXPECT_FLOAT_EQ(cloud.xyz[2], 2.0f) << "the given unit lost";
  EXPECT_FLOAT_EQ(cloud.xyz[0], -1.5f) << "the full-size calibration used on the half frame";
}

struct ColourCase {
  const char* name;  // the fault it catches
  bool registered;
  uint32_t colourWidth, colourHeight;
  ColourOrder order;
  // The expected red, green of the points at pixels (0, 0), (2, 0) and (3, 1).
  uint8_t first[2], second[2], last[2];
};

class PointColours : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PointColours, EachPointTakesItsColourPixel) {
  const ColourCase& c = GetParam();
  const std::vector<uint8_t> pixels = ColourPixels(c.colourWidth, c.colourHeight, c.order);
  const ColourPicture colour{pixels.data(), 4 * c.colourWidth, c.colourWidth, c.colourHeight,
                             c.order};
  // Unregistered: the colour camera is the depth camera's pinhole at the colour size, so the
  // transform's route lands on the same spots.
  const StreamCalibration colourCalibration =
      ScaledCalibration(DepthCalibration(false), c.colourWidth, c.colourHeight);
  const PointCloud cloud =
      BuildPointCloud(DepthCalibration(c.registered), Depth(), 0, &colour, colourCalibration);
  ASSERT_EQ(cloud.rgb.size(), 3 * cloud.Count());
  const auto expect = [&](size_t point, const uint8_t want[2], const char* which) {
    EXPECT_EQ(cloud.rgb[3 * point], want[0]) << which << ": red";
    EXPECT_EQ(cloud.rgb[3 * point + 1], want[1]) << which << ": green";
    EXPECT_EQ(cloud.rgb[3 * point + 2], 7) << which << ": blue (red and blue swapped?)";
  };
  expect(0, c.first, "pixel (0, 0)");
  expect(1, c.second, "pixel (2, 0)");
  expect(6, c.last, "pixel (3, 1)");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PointColours,
    ::testing::Values(
        ColourCase{"RegisteredSameSize", true, 4, 2, ColourOrder::kBgra, {0, 0}, {2, 0}, {3, 1}},
        ColourCase{"RegisteredViewerRgba", true, 4, 2, ColourOrder::kRgba, {0, 0}, {2, 0}, {3, 1}},
        ColourCase{"RegisteredColourTwiceTheDepthSize_HalfGrid",
                   true,
                   8,
                   4,
                   ColourOrder::kBgra,
                   {0, 0},
                   {4, 0},
                   {6, 2}},
        ColourCase{
            "ThroughTheTransformSameSize", false, 4, 2, ColourOrder::kBgra, {0, 0}, {2, 0}, {3, 1}},
        ColourCase{"ThroughTheTransformColourTwiceTheSize",
                   false,
                   8,
                   4,
                   ColourOrder::kRgba,
                   {0, 0},
                   {4, 0},
                   {6, 2}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) { return std::string(info.param.name); });

TEST(PointCloud, NoColoursWhenNeitherRegisteredNorTheColourCalibrationKnown) {
  const std::vector<uint8_t> pixels = ColourPixels(kWidth, kHeight, ColourOrder::kBgra);
  const ColourPicture colour{pixels.data(), 4 * kWidth, kWidth, kHeight, ColourOrder::kBgra};
  EXPECT_TRUE(BuildPointCloud(DepthCalibration(false), Depth(), 0, &colour, {}).rgb.empty());
}

TEST(PointCloud, APointTheColourCameraDoesNotSeeIsBlack) {
  const std::vector<uint8_t> pixels = ColourPixels(kWidth, kHeight, ColourOrder::kBgra);
  const ColourPicture colour{pixels.data(), 4 * kWidth, kWidth, kHeight, ColourOrder::kBgra};
  StreamCalibration depth = DepthCalibration(false);
  depth.translation[0] = 100.0f;  // the colour camera far to one side
  const PointCloud cloud = BuildPointCloud(depth, Depth(), 0, &colour, DepthCalibration(false));
  ASSERT_EQ(cloud.rgb.size(), 21u);
  for (const uint8_t byte : cloud.rgb) ASSERT_EQ(byte, 0);
}

class PlyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("ply_test_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  PointCloud Coloured() const {
    PointCloud cloud;
    cloud.xyz = {1.5f, -2.25f, 3.0f, 0.0f, 1e-3f, 9.75f};
    cloud.rgb = {255, 0, 7, 1, 2, 3};
    return cloud;
  }

  fs::path folder;
};

TEST_F(PlyFileTest, HeaderAndLittleEndianVerticesAsWritten) {
  const fs::path path = folder / "c.ply";
  std::string error;
  ASSERT_TRUE(WritePlyFile(path, Coloured(), &error)) << error;
  const std::string bytes = Read(path);
  const std::string header =
      "ply\nformat binary_little_endian 1.0\ncomment written by depthscope\nelement vertex 2\n"
      "property float x\nproperty float y\nproperty float z\n"
      "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  ASSERT_EQ(bytes.size(), header.size() + 2 * 15) << "a vertex is not 3 floats and 3 bytes";
  float x = 0;
  std::memcpy(&x, bytes.data() + header.size() + 15 + 8, 4);
  EXPECT_EQ(x, 9.75f) << "the second vertex's z";
  EXPECT_EQ(static_cast<uint8_t>(bytes[header.size() + 12]), 255) << "the first red";
  EXPECT_FALSE(fs::exists(path.string() + ".part")) << "the temporary file left";
}

TEST_F(PlyFileTest, WithoutColoursOnlyXyz) {
  PointCloud cloud = Coloured();
  cloud.rgb.clear();
  const fs::path path = folder / "p.ply";
  std::string error;
  ASSERT_TRUE(WritePlyFile(path, cloud, &error)) << error;
  const std::string bytes = Read(path);
  EXPECT_EQ(bytes.find("uchar"), std::string::npos);
  EXPECT_EQ(bytes.size(), PlyHeader(cloud).size() + 2 * 12);
}

TEST_F(PlyFileTest, AnythingAtTheNameIsNeverReplaced) {
  const fs::path file = folder / "taken.ply";
  std::ofstream(file) << "mine";
  const fs::path dangling = folder / "dangling.ply";
  fs::create_symlink(folder / "nowhere", dangling);
  for (const fs::path& path : {file, dangling}) {
    std::string error;
    EXPECT_EQ(PlyTargetProblem(path), "the file exists") << path;
    EXPECT_FALSE(WritePlyFile(path, Coloured(), &error)) << path;
    EXPECT_EQ(error, path.string() + ": the file exists");
    EXPECT_FALSE(fs::exists(path.string() + ".part"));
  }
  EXPECT_EQ(Read(file), "mine") << "the user's file overwritten";
  EXPECT_FALSE(fs::exists(folder / "nowhere")) << "written through the link";
  EXPECT_FALSE(PlyTargetProblem(folder / "free.ply"));
}

TEST_F(PlyFileTest, AFolderThatCannotTakeItFailsNamingTheFile) {
  const fs::path path = folder / "missing" / "c.ply";
  std::string error;
  EXPECT_FALSE(WritePlyFile(path, Coloured(), &error));
  EXPECT_EQ(error.rfind(path.string() + ".part: cannot create: ", 0), 0u) << error;
}

}  // namespace
}  // namespace depthscope
