// The hello-depth example (examples/hello_depth), compiled in the tree and run as a user runs
// it: its lines must carry vcam's static scene and the shared sequence's PNG samples exactly,
// in metres by the source's unit, and its failures must reach standard error alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/camera/recorded_depth.h"
#include "tests/camera/scratch_path.h"
#include "tests/playback/playback_test_support.h"
#include "tests/vcam/vcam_test_env.h"
#include "vcam/scene.h"

namespace depthscope {
namespace {

using vcamtest::ScopedEnv;

// One output line as RunHelloDepth parses it: the raw depth sample, the same depth in metres, and
// a time in seconds.
struct Line {
  unsigned sample = 0;
  double metres = 0;
  double seconds = 0;
};

// The lines that parse go to lines and the rest, word for word, to unparsed, so a test can demand
// that nothing else was printed. status is pclose's wait status, not an exit code; it stays -1 if
// the pipe could not be opened.
struct ProgramRun {
  std::vector<Line> lines;
  std::vector<std::string> unparsed;
  int status = -1;
};

// Runs hello_depth with `arguments` (shell words), reading at most `lines` lines of its
// standard output, then closing the pipe (a live camera never ends: it dies of the closed pipe).
ProgramRun RunHelloDepth(const std::string& arguments, size_t lines, const std::string& errors) {
  // The shell splits the arguments, so "a b" reaches the program as two; standard error goes to a
  // file, which leaves only standard output in the pipe.
  const std::string command = std::string(HELLO_DEPTH) + " " + arguments + " 2>" + errors;
  std::FILE* pipe = popen(command.c_str(), "r");
  ProgramRun run;
  if (pipe == nullptr) return run;
  char buffer[256];
  // The count is tested before the read, so once enough lines have come no further fgets waits on
  // the program. Unparsed lines do not count towards the limit.
  while (run.lines.size() < lines && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    Line line;
    if (std::sscanf(buffer, "%u %lf m at %lf s\n", &line.sample, &line.metres, &line.seconds) ==
        3) {
      run.lines.push_back(line);
    } else {
      run.unparsed.emplace_back(buffer);
    }
  }
  // pclose waits for the program to end, so the errors file is complete before a caller reads it.
  run.status = pclose(pipe);
  return run;
}

std::string ReadFile(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[512];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

class HelloDepthTest : public ::testing::Test {
 protected:
  vcamtest::ScopedVcamRegistry registry;
  const std::string errors = cameratest::ScratchPath("errors.txt").string();
};

TEST_F(HelloDepthTest, PrintsTheStaticScenesCentreInMillimetresAndMetres) {
  ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FPS", "0"}, {"VCAM_FAULTS", nullptr}};
  std::vector<uint16_t> scene(320 * 240);
  vcam::RenderSceneDepth(0, true, 320, 240, scene.data(), 320 * 2);
  const uint16_t centre = scene[120 * 320 + 160];
  // With a centre of 0, a program that printed only zeros would pass the checks below.
  ASSERT_GT(centre, 0) << "the scene's centre has a reading";
  const ProgramRun run = RunHelloDepth("", 3, errors);
  EXPECT_THAT(run.unparsed, ::testing::IsEmpty());
  ASSERT_EQ(run.lines.size(), 3u) << ReadFile(errors);
  double last = 0;
  for (const Line& line : run.lines) {
    EXPECT_EQ(line.sample, centre);
    // The tolerance is half of the fourth decimal: a sample of 812 must print as 0.812 give or
    // take rounding, while a neighbouring sample, 0.001 m away, fails.
    EXPECT_NEAR(line.metres, centre / 1000.0, 0.00005);
    EXPECT_GE(line.seconds, last);
    last = line.seconds;
  }
}

TEST_F(HelloDepthTest, PrintsTheSharedSequencesPngCentresInMetresToItsEnd) {
  const std::filesystem::path sequence = playbacktest::SharedSequence("tum_fr1_desk");
  if (sequence.empty()) {
    // FAIL returns from the test, so in CI a missing sequence is an error and is never reported as
    // a skip.
    if (playbacktest::RunningInCi()) FAIL() << "the shared RGB-D sequence is missing";
    GTEST_SKIP() << "the shared RGB-D sequence is absent";
  }
  const std::vector<cameratest::RecordedDepth> recorded =
      cameratest::ReadRecordedDepth(sequence.string());
  // 1000 is only a ceiling: the recording must have fewer frames, so that the read reaches the end
  // of the output and the status is the program's own.
  const ProgramRun run = RunHelloDepth(sequence.string(), 1000, errors);
  EXPECT_EQ(run.status, 0) << ReadFile(errors);
  EXPECT_THAT(run.unparsed, ::testing::IsEmpty());
  ASSERT_EQ(run.lines.size(), recorded.size()) << ReadFile(errors);
  for (size_t i = 0; i < recorded.size(); ++i) {
    const uint16_t centre = recorded[i].At(recorded[i].width / 2, recorded[i].height / 2);
    EXPECT_EQ(run.lines[i].sample, centre) << "frame " << i;
    // One unit is 0.0002 m here, four times the tolerance. Reading the samples as millimetres
    // would turn 5000 into 5 m instead of 1 m.
    EXPECT_NEAR(run.lines[i].metres, centre / 5000.0, 0.00005) << "TUM: 5000 units a metre";
  }
}

// Failures: the viewer's lines on standard error, the first prefixed with the program's name;
// nothing on standard output; status 1 (2 for a wrong command line).
struct FailureCase {
  const char* name;
  const char* arguments;
  // True points DEPTHSCOPE_REGISTRY at a path this test never creates.
  bool withoutRuntime;
  int status;
  const char* words;
};

const FailureCase kFailures[] = {
    {"NoRuntime", "", true, 1,
     "hello_depth: depthscope: cannot open the depth stream: no camera runtime is registered"},
    {"RecordingMissing", "/nonexistent/hello-depth-recording", false, 1,
     "hello_depth: depthscope: "},
    {"TooManyArguments", "a b", false, 2, "usage: hello_depth [DIR]"},
};

class HelloDepthFailureTest : public HelloDepthTest,
                              public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HelloDepthFailureTest, SaysWhyOnStandardErrorAlone) {
  const FailureCase& failure = GetParam();
  const std::string missing = cameratest::ScratchPath("missing.reg").string();
  ScopedEnv env{
      {"DEPTHSCOPE_REGISTRY", failure.withoutRuntime ? missing.c_str() : registry.path().c_str()}};
  const ProgramRun run = RunHelloDepth(failure.arguments, 1000, errors);
  EXPECT_TRUE(run.lines.empty());
  EXPECT_THAT(run.unparsed, ::testing::IsEmpty());
  // WEXITSTATUS means something only after a normal exit, so a death by signal has to stop the
  // test here.
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), failure.status);
  const std::string said = ReadFile(errors);
  EXPECT_THAT(said, ::testing::StartsWith(failure.words));
  EXPECT_EQ(said.back(), '\n');
}

// GoogleTest finds this by the argument's namespace and prints the case's name instead of the
// struct's bytes.
void PrintTo(const FailureCase& failure, std::ostream* out) {
  *out << failure.name;
}

INSTANTIATE_TEST_SUITE_P(Failures, HelloDepthFailureTest, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace depthscope
