#include "toolkit/display_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace depthscope::toolkit {
namespace {

TEST(DisplayCheckTest, NoDisplayIsReportedWithAReason) {
  // The viewer's entry point relies on this to say why it cannot start instead of crashing.
  ASSERT_EQ(unsetenv("DISPLAY"), 0);
  const DisplayCheck check = CheckDisplay();
  EXPECT_FALSE(check.available);
  EXPECT_FALSE(check.reason.empty());
}

}  // namespace
}  // namespace depthscope::toolkit
