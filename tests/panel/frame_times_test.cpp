// What the panel says of the frames' capture times: a stamp to the microsecond, its clock, and
// the depth-colour distance only where both are on one clock.
#include "panel/frame_times.h"

#include <gtest/gtest.h>

namespace depthscope::panel {
namespace {

TEST(FrameTimes, TakenTextGivesTheStampToTheMicrosecondAndItsClock) {
  struct Case {
    const char* fault;
    CaptureTime time;
    const char* expected;
  };
  const Case cases[] = {
      {"a time is made up before any frame", {0, 0, 0}, ""},
      {"a listed stamp is rounded",
       {1305031453374112, kClockWall, 0},
       "; taken 1305031453.374112 s (wall)"},
      {"leading zeros of the microseconds are lost",
       {12000042, kClockDevice, 0},
       "; taken 12.000042 s (device)"},
      {"the host's clock is not named", {5, kClockMonotonic, 0}, "; taken 0.000005 s (monotonic)"},
      {"a time before the origin reads as two negatives",
       {-1500000, kClockWall, 0},
       "; taken -2.500000 s (wall)"},
  };
  for (const Case& c : cases) EXPECT_EQ(TakenText(c.time), c.expected) << c.fault;
}

TEST(FrameTimes, OffsetTextComparesOnlyTimesOfOneClock) {
  struct Case {
    const char* fault;
    FrameTimes times;
    const char* expected;
  };
  const Case cases[] = {
      {"an offset is made up before a colour frame", {{1000, kClockWall, 0}, {0, 0, 0}}, ""},
      {"depth after colour has the wrong sign",
       {{1305031453374112, kClockWall, 0}, {1305031453345629, kClockWall, 0}},
       "; depth - colour +28.483 ms"},
      {"depth before colour has the wrong sign",
       {{2000, kClockDevice, 0}, {3500, kClockDevice, 0}},
       "; depth - colour -1.500 ms"},
      {"times of two clocks are subtracted",
       {{2000, kClockWall, 0}, {3500, kClockDevice, 0}},
       "; depth - colour: clocks differ"},
  };
  for (const Case& c : cases) EXPECT_EQ(OffsetText(c.times), c.expected) << c.fault;
}

}  // namespace
}  // namespace depthscope::panel
