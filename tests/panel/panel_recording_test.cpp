// Recording from the panel: what it hands the recorder must play back as the frames shown, in
// the colours shown, and a target the command line would refuse is refused here too.
#include "panel/panel_recording.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/points/ply_file.h"
#include "rgbd_files/png_io.h"
#include "rgbd_files/rgbd_folder.h"
#include "tests/runtime/temp_dir.h"

namespace depthscope::panel {
namespace {

namespace fs = std::filesystem;
using depthscope::testing::TempDir;

constexpr int32_t kDepthWidth = 32;
constexpr int32_t kDepthHeight = 24;
constexpr int32_t kColourWidth = 64;
constexpr int32_t kColourHeight = 48;

// Shown frames whose every byte tells its place: a swapped channel or a row out of place
// changes what is read back.
struct KnownFrames {
  KnownFrames() : depth(kDepthWidth * kDepthHeight), rgba(kColourWidth * kColourHeight * 4) {
    for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<uint16_t>(1000 + i * 7);
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = static_cast<uint8_t>(i / 4);       // red
      rgba[i + 1] = static_cast<uint8_t>(i / 16);  // green
      rgba[i + 2] = 200;                           // blue
      rgba[i + 3] = 255;
    }
  }
  ShownFrames View() const {
    return {depth.data(), kDepthWidth, kDepthHeight, rgba.data(), kColourWidth, kColourHeight};
  }
  std::vector<uint16_t> depth;
  std::vector<uint8_t> rgba;
};

std::vector<rgbd::ListEntry> Listed(const fs::path& folder, rgbd::StreamKind kind) {
  std::vector<rgbd::ListEntry> entries;
  EXPECT_TRUE(rgbd::ReadList(folder.string(), kind, &entries, stderr)) << folder;
  return entries;
}

std::vector<uint8_t> Decoded(const fs::path& file, rgbd::PngKind kind) {
  rgbd::PngSize size;
  std::string error;
  std::vector<uint8_t> pixels;
  EXPECT_TRUE(rgbd::ReadPngHeader(file.string(), kind, &size, &error)) << error;
  EXPECT_TRUE(rgbd::DecodePng(file.string(), kind, size, &pixels, &error)) << error;
  return pixels;
}

// The decoded colour is BGRA: back to the RGBA the viewer showed.
std::vector<uint8_t> BgraToRgba(std::vector<uint8_t> pixels) {
  for (size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return pixels;
}

void ExpectFramesAre(const fs::path& folder, const KnownFrames& frames, size_t count) {
  const std::vector<rgbd::ListEntry> depth = Listed(folder, rgbd::StreamKind::kDepth);
  const std::vector<rgbd::ListEntry> colour = Listed(folder, rgbd::StreamKind::kColour);
  ASSERT_EQ(depth.size(), count);
  ASSERT_EQ(colour.size(), count);
  const std::vector<uint8_t> samples = Decoded(folder / depth[0].file, rgbd::PngKind::kDepth16);
  ASSERT_EQ(samples.size(), frames.depth.size() * 2);
  EXPECT_EQ(std::memcmp(samples.data(), frames.depth.data(), samples.size()), 0)
      << "the depth read back is not the depth shown";
  EXPECT_EQ(BgraToRgba(Decoded(folder / colour[0].file, rgbd::PngKind::kRgb8)), frames.rgba)
      << "the colour read back is not the colour shown (channels swapped?)";
  EXPECT_EQ(rgbd::ReadDepthScale(folder.string(), stderr), 5000.0);
}

TEST(PanelRecording, RecordsTheFramesShownInTheirColours) {
  TempDir temp;
  const KnownFrames frames;
  PanelRecording recording(stderr);
  const fs::path folder = temp.path() / "take";
  ASSERT_EQ(recording.Start(folder.string(), frames.View(), 5000.0), "");
  EXPECT_TRUE(recording.Active());
  for (int i = 0; i < 3; ++i) {
    recording.SubmitDepth(frames.View());
    recording.SubmitColour(frames.View());
  }
  recording.Stop();
  EXPECT_FALSE(recording.Active());
  RecordingStatus status;
  recording.Fill(&status);
  EXPECT_FALSE(status.active);
  EXPECT_EQ(status.folder, folder.string());
  // Three submitted into an 8-frame queue: none dropped.
  EXPECT_EQ(status.depthWritten, 3u);
  EXPECT_EQ(status.colourWritten, 3u);
  EXPECT_EQ(status.depthDropped + status.colourDropped, 0u);
  ExpectFramesAre(folder, frames, 3);
}

struct RefusalCase {
  const char* fault;
  bool holdRecording;  // the folder holds a recording already
  bool withFrames;
  bool secondStart;  // a second start while one runs
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesAndTouchesNothing) {
  const RefusalCase& c = GetParam();
  TempDir temp;
  const KnownFrames frames;
  const fs::path folder = temp.path() / "take";
  if (c.holdRecording) temp.Write("take/depth.txt", "# depth maps\n");
  PanelRecording recording(stderr);
  ShownFrames view = frames.View();
  if (!c.withFrames) view.depth = nullptr;
  if (c.secondStart) {
    ASSERT_EQ(recording.Start((temp.path() / "first").string(), view, 1000.0), "");
  }
  const std::string problem = recording.Start(folder.string(), view, 1000.0);
  EXPECT_FALSE(problem.empty()) << c.fault;
  EXPECT_EQ(recording.Active(), c.secondStart) << c.fault;
  if (c.holdRecording) {
    EXPECT_EQ(TempDir::Read(folder / "depth.txt"), "# depth maps\n") << c.fault;
    EXPECT_FALSE(fs::exists(folder / "rgb.txt")) << c.fault;
  } else {
    EXPECT_FALSE(fs::exists(folder)) << c.fault;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"a folder holding a recording must not be recorded into", true, true, false},
        RefusalCase{"nothing shown yet: no recording of nothing", false, false, false},
        RefusalCase{"a second recording must not replace the running one", false, true, true}));

// Runs the test in `folder` (the snapshot goes to the current folder), then returns.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }

 private:
  fs::path previous_;
};

TEST(PanelRecording, SnapshotIsAOneFrameRecordingInANewFolder) {
  TempDir temp;
  const InFolder here(temp.path());
  const KnownFrames frames;
  PanelRecording recording(stderr);
  const std::string first = recording.Snapshot(frames.View(), 5000.0);
  ASSERT_EQ(first.rfind("depthscope-snapshot-", 0), 0u) << first;
  ExpectFramesAre(temp.path() / first, frames, 1);
  // A second one in the same second must not overwrite the first.
  const std::string second = recording.Snapshot(frames.View(), 5000.0);
  ASSERT_EQ(second.rfind("depthscope-snapshot-", 0), 0u) << second;
  EXPECT_NE(second, first);
  ExpectFramesAre(temp.path() / first, frames, 1);
}

TEST(PanelRecording, ASnapshotWritesThePointCloudBesideTheFramesWhenKnown) {
  TempDir temp;
  const InFolder here(temp.path());
  const KnownFrames frames;
  PanelRecording recording(stderr);
  PointCloud cloud;
  cloud.xyz = {0.5f, -0.25f, 1.0f};
  const std::string with = recording.Snapshot(frames.View(), 5000.0, cloud);
  ASSERT_EQ(with.rfind("depthscope-snapshot-", 0), 0u) << with;
  ExpectFramesAre(temp.path() / with, frames, 1);
  const fs::path ply = temp.path() / with / kSnapshotCloudName;
  ASSERT_TRUE(fs::exists(ply)) << "no cloud.ply in the snapshot";
  EXPECT_EQ(fs::file_size(ply), PlyHeader(cloud).size() + 12) << "not the one point given";
  const std::string without = recording.Snapshot(frames.View(), 5000.0);
  ASSERT_EQ(without.rfind("depthscope-snapshot-", 0), 0u) << without;
  EXPECT_FALSE(fs::exists(temp.path() / without / kSnapshotCloudName))
      << "a cloud written without points";
}

TEST(PanelRecording, DefaultFolderIsNewAndTimeStamped) {
  TempDir temp;
  const InFolder here(temp.path());
  fs::create_directory("depthscope-placeholder");
  const std::optional<std::string> name = NewTimeStampedFolder("depthscope");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->rfind("depthscope-20", 0) == 0) << *name;
  EXPECT_FALSE(fs::exists(*name));
}

}  // namespace
}  // namespace depthscope::panel
