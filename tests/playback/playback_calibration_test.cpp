// A played folder's calibration (CamCalibration through playback): a recording of ours gives
// back exactly what its camera told, a public sequence the benchmark's documented default, and
// the metadata line that carries it reads back as written and refuses what is malformed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "capture/recording/frame_recorder.h"
#include "capture/stream_calibration_query.h"
#include "capture/util_capture_file.h"
#include "pipeline/util_pipeline.h"
#include "rgbd_files/recorded_calibration.h"
#include "runtime/cam_labels.h"
#include "runtime/runtime_ref.h"
#include "tests/playback/playback_test_support.h"
#include "tests/runtime/temp_dir.h"
#include "tests/vcam/vcam_test_env.h"
#include "vcam/vcam.h"

namespace depthscope::playbacktest {
namespace {

namespace fs = std::filesystem;
using depthscope::testing::TempDir;
using ::testing::HasSubstr;

bool SameRecord(const StreamCalibration& a, const StreamCalibration& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A calibration whose every field matters: odd floats, distortion, a turned and moved camera.
StreamCalibration Awkward() {
  StreamCalibration c{};
  c.width = 640;
  c.height = 480;
  c.fx = 594.214342f;
  c.fy = 591.040537f;
  c.cx = 339.30781f;
  c.cy = 242.739138f;
  c.distortionModel = kDistortionBrownConrady;
  const float k[] = {-0.263864898f, 0.999668322f, -7.62758621e-4f, 5.03509401e-3f, -1.30536281f};
  std::memcpy(c.distortion, k, sizeof k);
  c.metresPerUnit = 1.0f / 5000.0f;
  const float r[] = {0.999846288f,   1.26353591e-3f, -0.017487233f, -1.47790961e-3f, 0.999923857f,
                     -0.0122513801f, 0.0174704214f,  0.0122753415f, 0.999772024f};
  std::memcpy(c.rotation, r, sizeof r);
  c.translation[0] = 0.0199852423f;
  c.translation[1] = -7.44237388e-4f;
  c.translation[2] = -0.0109167363f;
  c.flags = kCalibrationRegistered;
  c.source = kCalibrationSourceRecording;
  return c;
}

TEST(RecordedCalibration, EveryFieldReadsBackAsWritten) {
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColour}) {
    const StreamCalibration written = Awkward();
    const std::string text =
        "# other metadata\ndepth_units_per_metre 5000\n" + rgbd::CalibrationText(kind, written);
    std::string problem;
    const std::optional<StreamCalibration> read = rgbd::ParseCalibration(text, kind, &problem);
    ASSERT_TRUE(read) << problem;
    EXPECT_TRUE(SameRecord(*read, written)) << rgbd::CalibrationText(kind, *read);
    EXPECT_EQ(problem, "");
  }
  std::string problem;
  EXPECT_FALSE(rgbd::ParseCalibration(rgbd::CalibrationText(rgbd::StreamKind::kDepth, Awkward()),
                                      rgbd::StreamKind::kColour, &problem))
      << "the depth line taken for colour";
  EXPECT_EQ(problem, "") << "no line is no problem";
}

TEST(RecordedCalibration, MalformedLinesAreRefusedSayingWhy) {
  const std::string good = rgbd::CalibrationText(rgbd::StreamKind::kDepth, Awkward());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string line = good;
    line.replace(line.find(from), from.size(), to);
    return line;
  };
  struct Case {
    const char* fault;
    std::string line;
    const char* reason;
  };
  const Case cases[] = {
      {"a short line read past its end", "calibration depth 640 480 1 1 1 1\n", "fields, not 27"},
      {"a size of 0 taken", replaced("640 480", "0 480"), "size"},
      {"a size that is not a number taken", replaced("640 480", "640 tall"), "size"},
      {"a negative focal length taken", replaced("594.214", "-594.214"), "not positive"},
      {"an unknown distortion model taken", replaced("plumb_bob", "fisheye"), "distortion model"},
      {"a coefficient that is not a number taken", replaced("-1.30536", "x1.30536"),
       "not a number"},
      {"an infinite number taken", replaced("-1.30536", "inf-1.30536"), "not a number"},
      {"an unknown flag taken", replaced(" registered", " maybe"), "registered or apart"},
  };
  for (const Case& c : cases) {
    std::string problem;
    EXPECT_FALSE(rgbd::ParseCalibration(c.line, rgbd::StreamKind::kDepth, &problem)) << c.fault;
    EXPECT_THAT(problem, HasSubstr(c.reason)) << c.fault;
  }
}

// The calibration of the stream a pipeline over `folder` locates for `type` at the size.
std::optional<StreamCalibration> PlayedCalibration(CamSession* session, const fs::path& folder,
                                                   uint32_t type, uint32_t width, uint32_t height) {
  const std::u16string name = U16(folder);
  UtilPipeline pipeline(session, name.c_str(), false);
  pipeline.RequestImage(type, width, height);
  EXPECT_TRUE(pipeline.Initialize());
  return QueryStreamCalibration(pipeline.GetCapture()->GetLocatedVideoStream(0, 0));
}

class PlaybackCalibrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = vcamtest::CreateVcamSession();
    ASSERT_TRUE(session);
  }
  void TearDown() override {
    session.reset();
    EXPECT_EQ(vcam_LiveObjectCount(), 0);
  }
  vcamtest::ScopedEnv env{{"VCAM_FPS", "0"}};
  RuntimeRef<CamSession> session;
};

TEST_F(PlaybackCalibrationTest, ARecordingGivesBackTheCalibrationItsCameraTold) {
  TempDir dir;
  const fs::path folder = dir.path() / "recording";
  std::optional<StreamCalibration> toldDepth, toldColour;
  ::testing::internal::CaptureStderr();
  {
    // One recording of both streams, as the viewer makes it.
    auto recorder = std::make_shared<recording::FrameRecorder>(folder.string(), stderr);
    RuntimeRef<CamSession> colourSession = vcamtest::CreateVcamSession();
    UtilPipeline depth(session.get(), nullptr, false);
    UtilPipeline colour(colourSession.get(), nullptr, false);
    static_cast<UtilCaptureFile*>(depth.GetCapture())->RecordInto(recorder);
    static_cast<UtilCaptureFile*>(colour.GetCapture())->RecordInto(recorder);
    // Colour first: its calibration waits for the depth stream's metadata file.
    colour.RequestImage(kImageTypeColor, 640, 480);
    depth.RequestImage(kImageTypeDepth, 320, 240);
    ASSERT_TRUE(colour.Initialize());
    ASSERT_TRUE(depth.Initialize());
    toldDepth = QueryStreamCalibration(depth.GetCapture()->GetLocatedVideoStream(0, 0));
    toldColour = QueryStreamCalibration(colour.GetCapture()->GetLocatedVideoStream(0, 0));
    for (int i = 0; i < 2; ++i) {
      ASSERT_GE(NextFrame(depth, kImageTypeDepth).status, 0);
      ASSERT_GE(NextFrame(colour, kImageTypeColor).status, 0);
    }
    depth.Stop();
    colour.Stop();
    recorder->Finish();
  }
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(toldDepth && toldColour) << "vcam told no calibration";

  for (auto [type, width, height, told] : {std::tuple{kImageTypeDepth, 320u, 240u, *toldDepth},
                                           std::tuple{kImageTypeColor, 640u, 480u, *toldColour}}) {
    std::optional<StreamCalibration> played =
        PlayedCalibration(session.get(), folder, type, width, height);
    ASSERT_TRUE(played) << "no calibration played for " << width << "x" << height;
    EXPECT_EQ(played->source, kCalibrationSourceRecording);
    StreamCalibration expected = told;
    expected.source = kCalibrationSourceRecording;
    EXPECT_TRUE(SameRecord(*played, expected))
        << "written:\n"
        << rgbd::CalibrationText(rgbd::StreamKind::kDepth, expected) << "read:\n"
        << rgbd::CalibrationText(rgbd::StreamKind::kDepth, *played);
  }
}

// A public sequence's 640x480 Kinect data: fx = fy = 525, cx = 319.5, cy = 239.5, registered;
// its half every other pixel of that.
void ExpectPublicDefault(CamSession* session, const fs::path& folder) {
  struct Case {
    const char* fault;
    uint32_t type, width;
    float f, cx, cy, unit;
  };
  const Case cases[] = {
      {"the documented default not given", kImageTypeDepth, 640, 525.0f, 319.5f, 239.5f, 0.0002f},
      {"the default not scaled for half size", kImageTypeDepth, 320, 262.5f, 159.75f, 119.75f,
       0.0002f},
      {"colour without the default", kImageTypeColor, 640, 525.0f, 319.5f, 239.5f, 0.0f},
  };
  for (const Case& c : cases) {
    const std::optional<StreamCalibration> played =
        PlayedCalibration(session, folder, c.type, c.width, c.width * 3 / 4);
    ASSERT_TRUE(played) << c.fault;
    EXPECT_EQ(played->width, c.width) << c.fault;
    EXPECT_FLOAT_EQ(played->fx, c.f) << c.fault;
    EXPECT_FLOAT_EQ(played->fy, c.f) << c.fault;
    EXPECT_FLOAT_EQ(played->cx, c.cx) << c.fault;
    EXPECT_FLOAT_EQ(played->cy, c.cy) << c.fault;
    EXPECT_FLOAT_EQ(played->metresPerUnit, c.unit) << c.fault << ": 5000 units per metre";
    EXPECT_EQ(played->flags & kCalibrationRegistered, kCalibrationRegistered) << c.fault;
    EXPECT_EQ(played->source, kCalibrationSourceDatasetDefault) << c.fault;
  }
}

TEST_F(PlaybackCalibrationTest, AFolderWithoutCalibrationGetsThePublicSequencesDefault) {
  TempDir dir;
  Synthetic setup;
  setup.width = 640;
  setup.height = 480;
  setup.frames = 2;
  WriteSynthetic(dir.path() / "public", setup);
  ExpectPublicDefault(session.get(), dir.path() / "public");
}

TEST_F(PlaybackCalibrationTest, TheSharedSequenceGetsThePublicSequencesDefault) {
  const fs::path folder = SharedSequence("tum_fr1_desk");
  if (folder.empty()) {
    if (RunningInCi()) FAIL() << "the shared RGB-D sequence is missing";
    GTEST_SKIP() << "the shared RGB-D sequence is not there";
  }
  ExpectPublicDefault(session.get(), folder);
}

TEST_F(PlaybackCalibrationTest, AMalformedCalibrationLineIsReportedAndTheDefaultTaken) {
  TempDir dir;
  Synthetic setup;
  setup.width = 640;
  setup.height = 480;
  setup.frames = 2;
  setup.metadata = true;
  const fs::path folder = dir.path() / "broken";
  WriteSynthetic(folder, setup);
  std::ofstream(folder / rgbd::kMetadataFile, std::ios::app)
      << "calibration depth 640 480 500 500 319.5\n";
  ::testing::internal::CaptureStderr();
  const std::optional<StreamCalibration> played =
      PlayedCalibration(session.get(), folder, kImageTypeDepth, 640, 480);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(played);
  EXPECT_EQ(played->source, kCalibrationSourceDatasetDefault);
  EXPECT_FLOAT_EQ(played->metresPerUnit, 0.001f) << "the folder's own depth scale not kept";
  EXPECT_THAT(errors, HasSubstr((folder / rgbd::kMetadataFile).string() +
                                ": a calibration line has 6 fields, not 27"));
}

}  // namespace
}  // namespace depthscope::playbacktest
