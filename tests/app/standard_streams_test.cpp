// The viewer's standard streams: closed descriptors are opened on /dev/null before anything
// else can take their numbers, and a console whose reader has gone (and only that) requests
// the stop that ends the run loop as Escape does.
#include "app/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "tests/app/viewer_test_support.h"
#include "tests/vcam/vcam_test_env.h"
#include "toolkit/stop_request.h"

namespace depthscope::apptest {
namespace {

// Whether `descriptor` is open on /dev/null.
bool OnDevNull(int descriptor) {
  struct stat null {};
  struct stat open {};
  return ::stat("/dev/null", &null) == 0 && ::fstat(descriptor, &open) == 0 &&
         S_ISCHR(open.st_mode) && open.st_rdev == null.st_rdev;
}

struct ClosedCase {
  const char* fault;
  std::vector<int> closed;
};

void PrintTo(const ClosedCase& c, std::ostream* os) {
  *os << c.fault;
}

const ClosedCase kClosedCases[] = {
    {"a closed standard output is left for the display connection to take", {1}},
    {"a closed standard error is left for the display connection to take", {2}},
    {"a gap below an open descriptor shifts the ones opened after it", {0, 2}},
    {"only the first of several closed descriptors is opened", {0, 1, 2}},
};

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// In a child process, whose descriptors the test may close.
TEST_P(ClosedDescriptors, AreOpenedOnDevNullAndTheOthersLeftAlone) {
  const ClosedCase& c = GetParam();
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    struct stat before[3]{};
    for (int d = 0; d <= 2; ++d) ::fstat(d, &before[d]);
    for (int d : c.closed) ::close(d);
    if (!OpenMissingStandardDescriptors()) ::_exit(10);
    for (int d = 0; d <= 2; ++d) {
      const bool wasClosed = std::find(c.closed.begin(), c.closed.end(), d) != c.closed.end();
      if (::fcntl(d, F_GETFD) == -1) ::_exit(20 + d);
      if (wasClosed && !OnDevNull(d)) ::_exit(30 + d);
      struct stat now {};
      ::fstat(d, &now);
      if (!wasClosed && (now.st_ino != before[d].st_ino || now.st_dev != before[d].st_dev))
        ::_exit(40 + d);
    }
    // The next file opened takes a number above them.
    const int next = ::open("/dev/null", O_RDONLY);
    ::_exit(next > 2 ? 0 : 50);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: refused, 2x: still closed, 3x: not /dev/null, "
                                       "4x: an open one replaced, 50: the next file took 0-2";
}

INSTANTIATE_TEST_SUITE_P(Table, ClosedDescriptors, ::testing::ValuesIn(kClosedCases));

// Console writes: which failures mean that the reader has gone.
struct ConsoleCase {
  const char* fault;
  const char* target;  // "pipe", "broken-pipe", or a file to open for writing
  bool goesOn;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) {
  *os << c.fault;
}

const ConsoleCase kConsoleCases[] = {
    {"a pipe with its reader taken for one that left", "pipe", true},
    {"a pipe whose reader left is written to for ever", "broken-pipe", false},
    {"a full disk is taken for a reader that left", "/dev/full", true},
};

class ConsoleWrites : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  void SetUp() override { FailWritesToBrokenPipes(); }
};

TEST_P(ConsoleWrites, OnlyAReaderThatLeftStopsTheViewer) {
  const ConsoleCase& c = GetParam();
  const std::string target = c.target;
  int ends[2] = {-1, -1};
  std::FILE* console = nullptr;
  if (target == "pipe" || target == "broken-pipe") {
    ASSERT_EQ(::pipe(ends), 0);
    if (target == "broken-pipe") ::close(ends[0]);
    console = ::fdopen(ends[1], "w");
  } else {
    console = std::fopen(c.target, "w");
  }
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(WriteConsoleLine(console, "1234\n"), c.goesOn);
  std::fclose(console);
  if (target == "pipe") {
    char text[8] = {};
    EXPECT_EQ(::read(ends[0], text, sizeof text), 5);
    EXPECT_STREQ(text, "1234\n");
    ::close(ends[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleWrites, ::testing::ValuesIn(kConsoleCases));

// The viewer itself: the first sample written after the reader left requests the stop.
TEST(ViewerConsole, AReaderThatLeftRequestsTheStop) {
  vcamtest::ScopedVcamRegistry registry;
  vcamtest::ScopedEnv env{{"VCAM_SCENE", "static"}, {"VCAM_FAULTS", nullptr}};
  FailWritesToBrokenPipes();
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  std::FILE* console = ::fdopen(ends[1], "w");
  ASSERT_NE(console, nullptr);
  MemoryFile diagnostics;
  toolkit::StopRequest stop;
  {
    ViewerApp viewer(console, diagnostics.file(), nullptr, nullptr, &stop);
    viewer.Setup();
    ASSERT_TRUE(viewer.IsReady());
    EXPECT_FALSE(stop.Requested());
    EXPECT_TRUE(UpdateUntil(viewer, [&] { return stop.Requested(); }));
  }
  std::fclose(console);
  EXPECT_EQ(diagnostics.Text(), "") << "nothing written elsewhere";
}

}  // namespace
}  // namespace depthscope::apptest
