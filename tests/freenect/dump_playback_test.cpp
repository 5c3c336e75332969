// `--play DIR` of a libfreenect dump folder, through the playback module's capture: frames in
// INDEX.txt's order, depth converted from the raw values, colour exact, half size, -3 at the
// end; and bad input, case by case: one line naming the file, the sound frames still played.
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "capture/recording_opener.h"
#include "capture/stream_calibration_query.h"
#include "capture/util_capture_file.h"
#include "freenect/disparity_model.h"
#include "freenect/kinect_calibration.h"
#include "freenect/kinect_dump.h"
#include "playback/playback_source.h"
#include "runtime/stream_calibration.h"
#include "tests/freenect/kinect_dump_writer.h"
#include "tests/playback/playback_test_support.h"
#include "tests/runtime/temp_dir.h"
#include "tests/vcam/vcam_test_env.h"

namespace depthscope::kinecttest {
namespace {

namespace fs = std::filesystem;
using depthscope::testing::TempDir;
using playbacktest::Frame;
using playbacktest::ReadOne;
using playbacktest::U16;
using ::testing::HasSubstr;

constexpr int kFrames = 5;

// Frame i: every raw depth value 500 + 40 i, every colour pixel (10 i + 1, 10 i + 2, 10 i + 3).
uint16_t RawOf(int frame) {
  return static_cast<uint16_t>(500 + 40 * frame);
}
std::string DepthName(int frame) {
  return "d-" + std::to_string(1000 + frame) + ".033000-" + std::to_string(frame) + ".pgm";
}
std::string ColourName(int frame) {
  return "r-" + std::to_string(1000 + frame) + ".040000-" + std::to_string(frame) + ".ppm";
}

void WriteDump(const fs::path& folder) {
  fs::create_directories(folder);
  std::ofstream index(folder / "INDEX.txt");
  for (int i = 0; i < kFrames; ++i) {
    WriteDepthFile(folder / DepthName(i), std::vector<uint16_t>(kWidth * kHeight, RawOf(i)));
    std::vector<uint8_t> rgb(kWidth * kHeight * 3);
    for (size_t p = 0; p < rgb.size(); ++p) rgb[p] = static_cast<uint8_t>(10 * i + 1 + p % 3);
    WriteColourFile(folder / ColourName(i), rgb);
    index << DepthName(i) << '\n' << ColourName(i) << '\n';
  }
}

void Rewrite(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

class DumpPlayback : public ::testing::Test {
 protected:
  void SetUp() override {
    session = vcamtest::CreateVcamSession();
    ASSERT_TRUE(session);
  }

  CamStatus Open(const fs::path& folder, uint32_t format, uint32_t width = 0, uint32_t height = 0) {
    name = U16(folder);
    capture.reset(new UtilCaptureFile(session.get(), name.c_str(), false));
    set = ImageRequestSet{};
    set.streams[0].format = format;
    set.streams[0].minWidth = set.streams[0].maxWidth = width;
    set.streams[0].minHeight = set.streams[0].maxHeight = height;
    const CamStatus status = capture->LocateStreams(&set);
    if (status >= 0) capture->SetRealtime(false);
    return status;
  }

  // The frame numbers of the depth frames read until -3 (-1 for a frame of no known number).
  std::vector<int> ReadAllDepth() {
    std::vector<int> seen;
    for (int i = 0; i < 20; ++i) {
      const Frame frame = ReadOne(*capture);
      if (frame.status == kStatusNothingFurther) break;
      EXPECT_EQ(frame.status, kStatusSuccess);
      int number = -1;
      for (int k = 0; k < kFrames; ++k)
        if (!frame.depth.empty() && frame.depth[0] == table.Millimetres(RawOf(k))) number = k;
      seen.push_back(number);
    }
    return seen;
  }

  TempDir dir;
  RuntimeRef<CamSession> session;
  std::u16string name;
  std::unique_ptr<UtilCaptureFile> capture;
  ImageRequestSet set{};
  const freenect::DisparityTable table;
};

TEST_F(DumpPlayback, DepthPlaysInIndexOrderInMillimetresAtBothSizesThenMinus3) {
  WriteDump(dir.path());
  EXPECT_EQ(RecordingProblem(nullptr, dir.path().string(), 0, stderr), std::nullopt);
  for (uint32_t width : {640u, 320u}) {
    SCOPED_TRACE(width);
    ASSERT_GE(Open(dir.path(), kImageTypeDepth, width, width * 3 / 4), 0);
    for (int i = 0; i < kFrames; ++i) {
      const Frame frame = ReadOne(*capture);
      ASSERT_EQ(frame.status, kStatusSuccess);
      ASSERT_EQ(frame.width, width);
      EXPECT_EQ(frame.depth,
                std::vector<uint16_t>(width * width * 3 / 4, table.Millimetres(RawOf(i))));
    }
    EXPECT_EQ(ReadOne(*capture).status, kStatusNothingFurther);
    float unit = 0;
    EXPECT_GE(capture->GetDevice()->QueryProperty(0x20001, &unit), 0);
    EXPECT_EQ(unit, 1000.0f);  // millimetres
  }
}

// A dump keeps no calibration: it plays with the Kinect's nominal one, at both sizes.
TEST_F(DumpPlayback, DepthAndColourTellTheKinectsNominalCalibration) {
  WriteDump(dir.path());
  for (bool depth : {true, false}) {
    for (uint32_t width : {640u, 320u}) {
      SCOPED_TRACE(::testing::Message() << (depth ? "depth " : "colour ") << width);
      ASSERT_GE(Open(dir.path(), depth ? kImageTypeDepth : kImageTypeColor, width, width * 3 / 4),
                0);
      const std::optional<StreamCalibration> told =
          QueryStreamCalibration(capture->GetLocatedVideoStream(0, 0));
      ASSERT_TRUE(told);
      const StreamCalibration full = freenect::NominalKinectCalibration(depth);
      const StreamCalibration want = width == 640 ? full : SubsampledCalibration(full, 320, 240, 2);
      EXPECT_EQ(std::memcmp(&*told, &want, sizeof want), 0)
          << "fx " << told->fx << " cx " << told->cx << " source " << told->source;
    }
  }
}

TEST_F(DumpPlayback, ColourIsTheBytesWrittenAsBgra) {
  WriteDump(dir.path());
  ASSERT_GE(Open(dir.path(), kImageTypeColor, 640, 480), 0);
  for (int i = 0; i < kFrames; ++i) {
    const Frame frame = ReadOne(*capture);
    ASSERT_EQ(frame.status, kStatusSuccess);
    const uint8_t want[4] = {static_cast<uint8_t>(10 * i + 3), static_cast<uint8_t>(10 * i + 2),
                             static_cast<uint8_t>(10 * i + 1), 255};
    size_t mismatches = 0;
    for (size_t p = 0; p < frame.bgra.size(); ++p) mismatches += frame.bgra[p] != want[p % 4];
    EXPECT_EQ(mismatches, 0u) << "frame " << i;
  }
  EXPECT_EQ(ReadOne(*capture).status, kStatusNothingFurther);
}

struct BadInput {
  const char* fault;  // what the case catches
  std::function<void(const fs::path&)> spoil;
  std::vector<int> plays;         // depth frames still played
  std::vector<std::string> says;  // pieces of standard error ('@' stands for the folder)
};

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// What 2000 bad lines after the dump's 10 give: the first 10 one by one, then one count.
std::vector<std::string> FloodSays() {
  std::vector<std::string> says;
  for (int line = 11; line <= 20; ++line) {
    says.push_back("@/INDEX.txt:" + std::to_string(line) +
                   ": not a frame file name (TYPE-SECONDS-TIMESTAMP); line skipped\n");
  }
  says.push_back("@/INDEX.txt: 1990 more lines skipped, not shown\n");
  return says;
}

TEST_F(DumpPlayback, BadInputIsNamedAndTheSoundFramesStillPlay) {
  const std::string header = "P5 640 480 65535\n";
  const BadInput cases[] = {
      {"a listed depth file that is missing",
       [](const fs::path& f) { fs::remove(f / DepthName(2)); },
       {0, 1, 3, 4},
       {"@/" + DepthName(2) + ": cannot open: No such file or directory; frame skipped"}},
      {"a truncated depth file",
       [&](const fs::path& f) { Rewrite(f / DepthName(1), header + std::string(1000, '\1')); },
       {0, 2, 3, 4},
       {"@/" + DepthName(1) + ": truncated (1000 of 614400 frame bytes); frame skipped"}},
      {"the first depth file truncated (the size comes from the next)",
       [&](const fs::path& f) { Rewrite(f / DepthName(0), header); },
       {1, 2, 3, 4},
       {"@/" + DepthName(0) + ": truncated"}},
      {"a header of another size",
       [](const fs::path& f) {
         Rewrite(f / DepthName(3), "P5 320 240 65535\n" + std::string(153600, '\1'));
       },
       {0, 1, 2, 4},
       {"@/" + DepthName(3) + ": the header is \"P5 320 240 65535\", not \"P5 640 480 65535\""}},
      {"a header of another sample depth",
       [](const fs::path& f) {
         Rewrite(f / DepthName(4), "P5 640 480 255\n" + std::string(307200, '\1'));
       },
       {0, 1, 2, 3},
       {"@/" + DepthName(4) + ": the header is \"P5 640 480 255\""}},
      {"an INDEX.txt naming files that do not exist",
       [](const fs::path& f) {
         std::ofstream(f / "INDEX.txt", std::ios::app)
             << "d-2000.000000-9.pgm\nd-2001.000000-10.pgm\n";
       },
       {0, 1, 2, 3, 4},
       {"@/d-2000.000000-9.pgm: cannot open", "@/d-2001.000000-10.pgm: cannot open"}},
      {"a listed depth file that is a FIFO (reading it would block for ever)",
       [](const fs::path& f) {
         fs::remove(f / DepthName(2));
         ASSERT_EQ(::mkfifo((f / DepthName(2)).c_str(), 0600), 0);
       },
       {0, 1, 3, 4},
       {"@/" + DepthName(2) + ": not a regular file; frame skipped"}},
      {"an INDEX.txt line that is no frame name",
       [](const fs::path& f) { std::ofstream(f / "INDEX.txt", std::ios::app) << "notes.txt\n"; },
       {0, 1, 2, 3, 4},
       {"@/INDEX.txt:11: not a frame file name"}},
      {"2000 INDEX.txt lines that are no frame name, told one by one",
       [](const fs::path& f) {
         std::ofstream index(f / "INDEX.txt", std::ios::app);
         for (int i = 0; i < 2000; ++i) index << "notes.txt\n";
       },
       {0, 1, 2, 3, 4},
       FloodSays()},
      {"an INDEX.txt opening with a byte-order mark, which lost its first line",
       [](const fs::path& f) {
         std::ifstream in(f / "INDEX.txt");
         const std::string index((std::istreambuf_iterator<char>(in)), {});
         Rewrite(f / "INDEX.txt", "\xEF\xBB\xBF" + index);
       },
       {0, 1, 2, 3, 4},
       {}},
      {"a depth header followed by a NUL instead of a line feed, read from the wrong offset",
       [](const fs::path& f) {
         Rewrite(f / DepthName(2), std::string("P5 640 480 65535", 16) + '\0' +
                                       std::string(2 * kWidth * kHeight + 46, '\1'));
       },
       {0, 1, 3, 4},
       {"@/" + DepthName(2) + ": the header is \"P5 640 480 65535\\x00" + Repeat("\\x01", 23) +
        "\", not \"P5 640 480 65535\"; frame skipped"}},
  };
  int n = 0;
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.fault);
    const fs::path folder = dir.path() / ("case" + std::to_string(n++));
    WriteDump(folder);
    c.spoil(folder);
    ::testing::internal::CaptureStderr();
    ASSERT_GE(Open(folder, kImageTypeDepth, 640, 480), 0);
    EXPECT_EQ(ReadAllDepth(), c.plays);
    capture.reset();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    for (std::string piece : c.says) {
      if (piece[0] == '@') piece = folder.string() + piece.substr(1);
      EXPECT_THAT(errors, HasSubstr(piece));
    }
    // One line per bad file, and nothing else.
    EXPECT_EQ(static_cast<size_t>(std::count(errors.begin(), errors.end(), '\n')), c.says.size())
        << errors;
  }
}

TEST_F(DumpPlayback, AnIndexThatIsNoRegularFileIsRefusedNamingIt) {
  WriteDump(dir.path());
  fs::remove(dir.path() / "INDEX.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "INDEX.txt").c_str(), 0600), 0);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(playback::PlaybackSource::Open(dir.path().string(), stderr), nullptr);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              HasSubstr((dir.path() / "INDEX.txt").string() + ": not a regular file"));
}

TEST_F(DumpPlayback, ADumpWithNoReadableFrameIsRefusedBeforePlaying) {
  WriteDump(dir.path());
  for (int i = 0; i < kFrames; ++i) {
    fs::remove(dir.path() / DepthName(i));
    Rewrite(dir.path() / ColourName(i), "P6 640 480 255\n");
  }
  EXPECT_EQ(RecordingProblem(nullptr, dir.path().string(), 0, stderr),
            "its INDEX.txt names no readable frame");
}

}  // namespace
}  // namespace depthscope::kinecttest
