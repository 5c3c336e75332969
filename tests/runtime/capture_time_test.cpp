// Capture times from a recording's stamps (runtime/capture_time.h): the stamps as the lists
// write them must come back to the microsecond, and outside input must not overflow.
#include "runtime/capture_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace depthscope {
namespace {

TEST(CaptureTime, AListsStampComesBackToTheMicrosecond) {
  struct Case {
    const char* fault;
    const char* text;  // as a list line gives it
    int64_t microseconds;
  };
  const Case cases[] = {
      // 0.000249 s times 1e6 is 248.99999999999997: cutting instead of rounding loses one.
      {"a stamp held just below its value is cut", "0.000249", 249},
      {"a public sequence's stamp is not kept", "1305031453.374112", 1305031453374112},
      {"whole seconds lose their zeros", "1305031454.000000", 1305031454000000},
      {"a stamp of the far future loses its last digit", "4102444800.999999", 4102444800999999},
      {"a small stamp is scaled wrongly", "0.000001", 1},
      {"a stamp before the origin rounds toward zero", "-1.500000", -1500000},
  };
  for (const Case& c : cases) {
    const CaptureTime time = CaptureTimeFromSeconds(std::strtod(c.text, nullptr), kClockWall);
    EXPECT_EQ(time.microseconds, c.microseconds) << c.fault;
    EXPECT_EQ(time.clock, kClockWall) << c.fault;
  }
}

TEST(CaptureTime, StampsBeyondTheRangeSaturateInsteadOfOverflowing) {
  EXPECT_GT(CaptureTimeFromSeconds(1e300, kClockWall).microseconds,
            int64_t{8'000'000'000'000'000'000});
  EXPECT_LT(CaptureTimeFromSeconds(-1e300, kClockWall).microseconds,
            -int64_t{8'000'000'000'000'000'000});
  EXPECT_EQ(CaptureTimeFromSeconds(std::nan(""), kClockWall).microseconds, 0);
}

}  // namespace
}  // namespace depthscope
