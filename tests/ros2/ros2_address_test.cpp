// The address --play takes (ros2/ros2_address.h): what is claimed and what is refused.
#include "ros2/ros2_address.h"

#include <gtest/gtest.h>

namespace depthscope::ros2 {
namespace {

// The claim needs the exact lower-case prefix with its colon: a bare "ros2" and an upper-case
// "ROS2:cam" are both left unclaimed.
TEST(Ros2Address, OtherPathsAreNotClaimed) {
  EXPECT_FALSE(ParseAddress("recordings/desk").claimed);
  EXPECT_FALSE(ParseAddress("ros2").claimed);
  EXPECT_FALSE(ParseAddress("ROS2:cam").claimed);
}

TEST(Ros2Address, TheNamespaceWithoutItsLeadingSlash) {
  const Address a = ParseAddress("ros2:/robot/cam");
  EXPECT_TRUE(a.claimed);
  EXPECT_FALSE(a.problem);
  EXPECT_EQ(a.nameSpace, "robot/cam");
}

// A bad name is still claimed, with the problem set beside it: empty, a leading digit, an empty
// segment, a space.
TEST(Ros2Address, ANameRos2CannotHaveIsRefused) {
  for (const char* path : {"ros2:", "ros2:9cam", "ros2:a//b", "ros2:a b"}) {
    const Address a = ParseAddress(path);
    EXPECT_TRUE(a.claimed) << path;
    EXPECT_TRUE(a.problem) << path;
  }
}

}  // namespace
}  // namespace depthscope::ros2
