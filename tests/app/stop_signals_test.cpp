// SIGINT, SIGTERM and SIGHUP as a clean stop: the first requests it, a second ends the process
// at once with 128 + its number; installed with SA_RESTART, and the dispositions found are
// restored. A SIGHUP ignored from the start (nohup) stays ignored.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/stop_signals.h"

namespace depthscope {
namespace {

// `signal`'s disposition set to `handler` for the scope, whatever the test was started with
// (nohup ignores SIGHUP).
class ScopedDisposition {
 public:
  ScopedDisposition(int signal, void (*handler)(int)) : signal_(signal) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    EXPECT_EQ(::sigaction(signal, &action, &previous_), 0);
  }
  ~ScopedDisposition() { ::sigaction(signal_, &previous_, nullptr); }
  ScopedDisposition(const ScopedDisposition&) = delete;
  ScopedDisposition& operator=(const ScopedDisposition&) = delete;

 private:
  int signal_;
  struct sigaction previous_ {};
};

TEST(StopSignals, TheFirstSignalRequestsTheStopAndTheProcessGoesOn) {
  // SIGHUP: the terminal closing ended a recording unfinished (status 129, no summary).
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const ScopedDisposition fromTheStart(signal, SIG_DFL);
    toolkit::StopRequest stop;
    const StopSignals signals(stop);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(stop.Requested());
  }
}

TEST(StopSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* fault;
    int first;
    int second;
    int status;
  };
  const Case cases[] = {
      {"a second Ctrl-C waits for the drain", SIGINT, SIGINT, 130},
      {"a second SIGTERM waits for the drain", SIGTERM, SIGTERM, 143},
      {"Ctrl-C after a SIGTERM waits for the drain", SIGTERM, SIGINT, 130},
      {"a second SIGHUP waits for the drain", SIGHUP, SIGHUP, 129},
      {"Ctrl-C after a SIGHUP waits for the drain", SIGHUP, SIGINT, 130},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto twice = [&] {
      ::signal(SIGHUP, SIG_DFL);
      toolkit::StopRequest stop;
      const StopSignals signals(stop);
      ::raise(c.first);
      if (!stop.Requested()) std::_Exit(1);
      ::raise(c.second);
      std::_Exit(0);  // the second signal was not acted on
    };
    EXPECT_EXIT(twice(), ::testing::ExitedWithCode(c.status), "");
  }
}

TEST(StopSignals, InstallsWithRestartAndRestoresWhatItFound) {
  const ScopedDisposition hangUp(SIGHUP, SIG_DFL);
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  {
    toolkit::StopRequest stop;
    const StopSignals signals(stop);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction installed {};
      ASSERT_EQ(::sigaction(signal, nullptr, &installed), 0);
      // Without it a console write interrupted by the signal fails and its line is lost.
      EXPECT_NE(installed.sa_flags & SA_RESTART, 0);
      EXPECT_NE(installed.sa_handler, SIG_DFL);
    }
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// `nohup depthscope --record ...` must outlive its terminal, recording on.
TEST(StopSignals, ASigHupIgnoredFromTheStartStaysIgnored) {
  const ScopedDisposition nohup(SIGHUP, SIG_IGN);
  toolkit::StopRequest stop;
  {
    const StopSignals signals(stop);
    struct sigaction installed {};
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &installed), 0);
    EXPECT_EQ(installed.sa_handler, SIG_IGN);
    ASSERT_EQ(::raise(SIGHUP), 0);
    EXPECT_FALSE(stop.Requested());
  }
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGHUP, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

}  // namespace
}  // namespace depthscope
