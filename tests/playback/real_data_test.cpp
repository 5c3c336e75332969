// The shared public sequences, played through the viewer's pipelines and through the viewer
// itself. Without the data these tests skip, except under CI (CI=true), which always has it:
// there they fail and say where the data was looked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/viewer_app.h"
#include "capture/recording/frame_recorder.h"
#include "capture/util_capture_file.h"
#include "pipeline/frame_source.h"
#include "pipeline/util_pipeline.h"
#include "rgbd_files/rgbd_folder.h"
#include "runtime/runtime_ref.h"
#include "tests/app/viewer_test_support.h"
#include "tests/playback/playback_test_support.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope::playbacktest {
namespace {

namespace fs = std::filesystem;

// A reference decoding by libpng's simplified interface, apart from the playback's own reader.
// 16-bit grey without gamma information is taken as linear, so its samples come out unchanged.
std::vector<uint16_t> ReferenceDepth(const fs::path& path, uint32_t* width) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_LINEAR_Y;
  std::vector<uint16_t> samples(PNG_IMAGE_SIZE(image) / 2);
  if (!png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr)) return {};
  *width = image.width;
  return samples;
}

std::vector<uint8_t> ReferenceBgra(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return pixels;
}

std::vector<rgbd::ListEntry> List(const fs::path& folder, rgbd::StreamKind kind) {
  std::vector<rgbd::ListEntry> entries;
  EXPECT_TRUE(rgbd::ReadList(folder.string(), kind, &entries, stderr));
  return entries;
}

// The stamps of a list as its lines write them (the first field of each line that is not a
// comment), word for word.
std::vector<std::string> ListedStampTexts(const fs::path& folder, rgbd::StreamKind kind) {
  std::ifstream list(folder / rgbd::ListName(kind));
  std::vector<std::string> stamps;
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream fields(line);
    std::string stamp;
    if (fields >> stamp && stamp.front() != '#') stamps.push_back(stamp);
  }
  return stamps;
}

// "SECONDS.MICROS" as a whole number of microseconds, read digit by digit (no floating point
// in between); -1 when the text is not of that form.
int64_t MicrosecondsOf(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos || text.size() - point - 1 != 6) return -1;
  int64_t micro = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == point) continue;
    if (text[i] < '0' || text[i] > '9') return -1;
    micro = micro * 10 + (text[i] - '0');
  }
  return micro;
}

// The capture times of every frame `stream` of `source` delivers, up to its end.
std::vector<CaptureTime> TimesToTheEnd(DepthColourSource& source,
                                       DepthColourSource::Stream stream) {
  std::vector<CaptureTime> times;
  for (int reads = 0; reads < 10000; ++reads) {
    const DepthColourSource::Read read =
        source.ReadFrame(stream, true, [&](const LockedImage& image) {
          if (image.pixels != nullptr) times.push_back(image.time);
        });
    if (read == DepthColourSource::Read::kEnded) break;
  }
  return times;
}

struct Sequence {
  const char* name;
  size_t frames;
};

class RealData : public ::testing::TestWithParam<Sequence> {
 protected:
  void SetUp() override {
    folder = SharedSequence(GetParam().name);
    if (folder.empty()) {
      const std::string where = (SharedDataRoot() / GetParam().name).string();
      if (RunningInCi()) {
        FAIL() << "the shared RGB-D sequence is missing: CI must have it at " << where
               << " (or under $DEPTHSCOPE_RGBD_DATA)";
      }
      GTEST_SKIP() << "the shared RGB-D sequence is not at " << where;
    }
    session = vcamtest::CreateVcamSession();
    ASSERT_TRUE(session);
  }
  fs::path folder;
  RuntimeRef<CamSession> session;
};

TEST_P(RealData, TheViewersDepthRequestGetsEveryOtherSampleOfEachFrameInOrder) {
  const std::vector<rgbd::ListEntry> files = List(folder, rgbd::StreamKind::kDepth);
  ASSERT_EQ(files.size(), GetParam().frames);
  const std::u16string name = U16(folder);
  UtilPipeline pipeline(session.get(), name.c_str(), false);
  pipeline.RequestImage(kImageTypeDepth, 320, 240);
  ASSERT_TRUE(pipeline.Initialize());
  static_cast<UtilCaptureFile*>(pipeline.GetCapture())->SetRealtime(false);
  for (const rgbd::ListEntry& file : files) {
    SCOPED_TRACE(file.file);
    const Frame frame = NextFrame(pipeline, kImageTypeDepth);
    ASSERT_GE(frame.status, 0);
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 240u);
    uint32_t width = 0;
    const std::vector<uint16_t> png = ReferenceDepth(folder / file.file, &width);
    ASSERT_EQ(width, 640u);
    size_t mismatches = 0, valid = 0;
    for (uint32_t y = 0; y < 240; ++y) {
      for (uint32_t x = 0; x < 320; ++x) {
        const uint16_t sample = frame.depth[y * 320 + x];
        mismatches += sample != png[(2 * y) * 640 + 2 * x];
        valid += sample != 0;
      }
    }
    EXPECT_EQ(mismatches, 0u);
    // The public sequences' own facts: about four in five samples hold a reading.
    EXPECT_GT(valid, 320u * 240 * 7 / 10);
  }
  EXPECT_EQ(NextFrame(pipeline, kImageTypeDepth).status, kStatusNothingFurther);
  EXPECT_FALSE(pipeline.FetchFrame(false));  // the end stays the end
}

TEST_P(RealData, TheViewersColourRequestGetsEachFrameWhole) {
  const std::vector<rgbd::ListEntry> files = List(folder, rgbd::StreamKind::kColour);
  ASSERT_EQ(files.size(), GetParam().frames);
  const std::u16string name = U16(folder);
  UtilPipeline pipeline(session.get(), name.c_str(), false);
  pipeline.RequestImage(kImageTypeColor, 640, 480);
  ASSERT_TRUE(pipeline.Initialize());
  static_cast<UtilCaptureFile*>(pipeline.GetCapture())->SetRealtime(false);
  for (const rgbd::ListEntry& file : files) {
    SCOPED_TRACE(file.file);
    const Frame frame = NextFrame(pipeline, kImageTypeColor);
    ASSERT_GE(frame.status, 0);
    ASSERT_EQ(frame.width, 640u);
    EXPECT_TRUE(frame.bgra == ReferenceBgra(folder / file.file));
  }
  EXPECT_EQ(NextFrame(pipeline, kImageTypeColor).status, kStatusNothingFurther);
}

// The viewer with --play: one console line per depth frame, in order, at the recorded pace,
// until the end of the stream. The viewer asks for 320x240 depth, so a 640x480 recording plays
// at half size, and its console sample (row 120, column 120 of the frame it shows) is the
// recording's sample at row 240, column 240.
TEST_P(RealData, TheViewersConsoleLinesAreSample240x240OfEachDepthPng) {
  std::vector<std::string> expected;
  for (const rgbd::ListEntry& file : List(folder, rgbd::StreamKind::kDepth)) {
    uint32_t width = 0;
    const std::vector<uint16_t> png = ReferenceDepth(folder / file.file, &width);
    ASSERT_EQ(width, 640u);
    expected.push_back(std::to_string(png[240 * 640 + 240]));
  }
  vcamtest::ScopedVcamRegistry registry;
  apptest::MemoryFile console, diagnostics;
  const std::u16string name = U16(folder);
  struct Viewer : ViewerApp {
    using ViewerApp::ViewerApp;
    UtilPipeline& depthPipeline = *source.Pipeline(DepthColourSource::Stream::kDepth);
  } viewer(console.file(), diagnostics.file(), name.c_str());
  viewer.Setup();
  ASSERT_TRUE(viewer.IsReady()) << diagnostics.Text();
  auto ended = [&] {
    CamScheduler::SyncPoint* point = viewer.depthPipeline.GetSyncPoints()[0];
    return point != nullptr && point->Wait(kWaitPoll) == kStatusNothingFurther;
  };
  ASSERT_TRUE(apptest::UpdateUntil(viewer, ended));
  for (int i = 0; i < 20; ++i) viewer.Update();  // nothing more comes after the end
  EXPECT_EQ(console.Lines(), expected);
  EXPECT_EQ(diagnostics.Text(), "");
}

// Each frame carries the stamp of its list line, on the wall clock and exact to the
// microsecond, not the time it was played; and recorded while played (into a recorder that
// waits rather than drops), the copy's lists give the same stamps, word for word.
TEST_P(RealData, EachFrameCarriesItsListedStampAndARecordingOfItKeepsThem) {
  const fs::path copy = fs::path(::testing::TempDir()) /
                        ("real_data_stamps_" + std::to_string(::getpid()) + GetParam().name);
  fs::remove_all(copy);
  vcamtest::ScopedVcamRegistry registry;
  apptest::MemoryFile diagnostics;
  auto recorder = std::make_shared<recording::FrameRecorder>(copy.string(), diagnostics.file(),
                                                             recording::WhenFull::kWait);
  const std::u16string name = U16(folder);
  {
    DepthColourSource source(name.c_str(),
                             SourceStreams{StreamSize{320, 240}, StreamSize{640, 480}},
                             diagnostics.file(), recorder);
    ASSERT_FALSE(source.Setup()) << diagnostics.Text();
    source.SetRealtime(false);
    for (const auto& [stream, kind] :
         {std::pair{DepthColourSource::Stream::kDepth, rgbd::StreamKind::kDepth},
          std::pair{DepthColourSource::Stream::kColour, rgbd::StreamKind::kColour}}) {
      const std::vector<std::string> listed = ListedStampTexts(folder, kind);
      ASSERT_EQ(listed.size(), GetParam().frames);
      const std::vector<CaptureTime> times = TimesToTheEnd(source, stream);
      ASSERT_EQ(times.size(), listed.size()) << rgbd::ListName(kind);
      for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_EQ(times[i].clock, kClockWall) << rgbd::ListName(kind) << " frame " << i;
        EXPECT_EQ(times[i].microseconds, MicrosecondsOf(listed[i]))
            << rgbd::ListName(kind) << " frame " << i << " listed at " << listed[i];
      }
    }
  }
  recorder->Finish();
  for (const rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColour}) {
    EXPECT_EQ(ListedStampTexts(copy, kind), ListedStampTexts(folder, kind)) << rgbd::ListName(kind);
  }
  fs::remove_all(copy);
}

// The viewer playing the sequence while its recorder records (the recorder --record makes,
// which drops a frame rather than wait): every stamp it lists is the sequence's own for that
// frame, in order; with nothing dropped, the depth list is the sequence's word for word.
TEST_P(RealData, TheViewersRecorderListsThePlayedFramesAtTheirOwnStamps) {
  const fs::path copy = fs::path(::testing::TempDir()) /
                        ("real_data_viewer_" + std::to_string(::getpid()) + GetParam().name);
  fs::remove_all(copy);
  vcamtest::ScopedVcamRegistry registry;
  apptest::MemoryFile console, diagnostics;
  auto recorder = std::make_shared<recording::FrameRecorder>(copy.string(), diagnostics.file());
  const std::u16string name = U16(folder);
  {
    struct Viewer : ViewerApp {
      using ViewerApp::ViewerApp;
      UtilPipeline& depthPipeline = *source.Pipeline(DepthColourSource::Stream::kDepth);
    } viewer(console.file(), diagnostics.file(), name.c_str(), recorder);
    viewer.Setup();
    ASSERT_TRUE(viewer.IsReady()) << diagnostics.Text();
    auto ended = [&] {
      CamScheduler::SyncPoint* point = viewer.depthPipeline.GetSyncPoints()[0];
      return point != nullptr && point->Wait(kWaitPoll) == kStatusNothingFurther;
    };
    ASSERT_TRUE(apptest::UpdateUntil(viewer, ended));
  }
  recorder->Finish();
  for (const rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColour}) {
    const std::vector<std::string> source = ListedStampTexts(folder, kind);
    const std::vector<std::string> recorded = ListedStampTexts(copy, kind);
    EXPECT_FALSE(recorded.empty()) << rgbd::ListName(kind);
    size_t next = 0;  // in `source`, after the last stamp matched
    for (const std::string& stamp : recorded) {
      while (next < source.size() && source[next] != stamp) ++next;
      ASSERT_LT(next, source.size())
          << rgbd::ListName(kind) << ": " << stamp << " is not a stamp of the sequence, in order";
      ++next;
    }
    if (kind == rgbd::StreamKind::kDepth && recorder->Dropped(kind) == 0) {
      EXPECT_EQ(recorded, source) << "every depth frame is shown, and so recorded";
    }
  }
  fs::remove_all(copy);
}

INSTANTIATE_TEST_SUITE_P(
    Shared, RealData, ::testing::Values(Sequence{"tum_fr1_rpy", 36}, Sequence{"tum_fr1_desk", 9}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace depthscope::playbacktest
