// SIGINT and SIGTERM as a clean stop: the first requests it, a second ends the process at once
// with 128 + its number; installed with SA_RESTART, and the dispositions found are restored.
#include <gtest/gtest.h>
#include <signal.h>

#include "app/stop_signals.h"

namespace depthscope {
namespace {

TEST(StopSignals, TheFirstSignalRequestsTheStopAndTheProcessGoesOn) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    const auto twice = [&] {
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
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
  {
    toolkit::StopRequest stop;
    const StopSignals signals(stop);
    for (const int signal : {SIGINT, SIGTERM}) {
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
}

}  // namespace
}  // namespace depthscope
