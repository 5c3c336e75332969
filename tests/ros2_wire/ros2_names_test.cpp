// ROS 2's names for a camera's topics, frames and namespaces.
#include "ros2_wire/ros2_names.h"

#include <gtest/gtest.h>

#include <cctype>

#include "ros2_wire/ros2_messages.h"

namespace depthscope::ros2_wire {
namespace {

struct NamespaceCase {
  const char* fault;  // what accepting (or refusing) it would let through
  const char* name;
  // False also means that the refusal message is checked word for word.
  bool accepted;
};

class NamespaceTest : public testing::TestWithParam<NamespaceCase> {};

// NamespaceProblem gives nullopt for a good name and a message for a bad one. The message is the
// same whichever rule is broken, so it can be built here from the name alone.
TEST_P(NamespaceTest, AcceptsOnlyRosNames) {
  const NamespaceCase& c = GetParam();
  const auto problem = NamespaceProblem(c.name);
  EXPECT_EQ(!problem.has_value(), c.accepted) << c.fault;
  if (problem) {
    std::string expected = "\"";
    expected += c.name;
    expected +=
        "\" is not a ROS namespace (letters, digits, underscores and slashes, no part starting "
        "with a digit)";
    EXPECT_EQ(*problem, expected);
  }
}

// The refused rows each break one rule: "" and "/" hold no part at all, "robot//cam" and "cam/"
// hold an empty one, "robot/2cam" shows that the digit rule applies to later parts too, and the
// rest use a character outside the set. In "front_cam2" the digit is fine because it does not
// lead.
INSTANTIATE_TEST_SUITE_P(
    Names, NamespaceTest,
    testing::Values(NamespaceCase{"a plain name refused", "cam", true},
                    NamespaceCase{"nested namespaces refused", "robot/front_cam2", true},
                    NamespaceCase{"the absolute form refused", "/cam", true},
                    NamespaceCase{"an empty namespace taken", "", false},
                    NamespaceCase{"a lone slash taken as a namespace", "/", false},
                    NamespaceCase{"a leading digit taken", "1cam", false},
                    NamespaceCase{"a part's leading digit taken", "robot/2cam", false},
                    NamespaceCase{"an empty part taken", "robot//cam", false},
                    NamespaceCase{"a trailing slash taken", "cam/", false},
                    NamespaceCase{"a hyphen taken", "front-cam", false},
                    NamespaceCase{"a space taken", "front cam", false},
                    NamespaceCase{"a tilde taken (private names are for nodes)", "~cam", false},
                    NamespaceCase{"a dot taken", "cam.1", false}),
    [](const testing::TestParamInfo<NamespaceCase>& info) {
      // As test names must be unique after this, "a part's leading digit taken" becomes
      // a_part_s_leading_digit_taken.
      std::string name = info.param.fault;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

struct TopicCase {
  CameraTopic topic;
  const char* ddsName;
  const char* typeName;
  const dds_topic_descriptor_t* descriptor;
};

TEST(Ros2NamesTest, TopicsAndTypesAreRos2s) {
  const TopicCase cases[] = {
      {CameraTopic::kDepthImage, "rt/robot/cam/depth/image_raw", "sensor_msgs::msg::dds_::Image_",
       &sensor_msgs_msg_dds__Image__desc},
      {CameraTopic::kColourImage, "rt/robot/cam/color/image_raw", "sensor_msgs::msg::dds_::Image_",
       &sensor_msgs_msg_dds__Image__desc},
      {CameraTopic::kDepthInfo, "rt/robot/cam/depth/camera_info",
       "sensor_msgs::msg::dds_::CameraInfo_", &sensor_msgs_msg_dds__CameraInfo__desc},
      {CameraTopic::kColourInfo, "rt/robot/cam/color/camera_info",
       "sensor_msgs::msg::dds_::CameraInfo_", &sensor_msgs_msg_dds__CameraInfo__desc},
      {CameraTopic::kDepthPoints, "rt/robot/cam/depth/points",
       "sensor_msgs::msg::dds_::PointCloud2_", &sensor_msgs_msg_dds__PointCloud2__desc},
  };
  // Fails when a topic is added to kCameraTopics without a row here.
  ASSERT_EQ(std::size(cases), kCameraTopics.size());
  for (const TopicCase& c : cases) {
    // Given with and without the leading slash, the namespace must lead to the same DDS name. The
    // "rt/" prefix is ROS 2's mark for topics, and RosTopicName leaves it out.
    EXPECT_EQ(DdsTopicName("/robot/cam", c.topic), c.ddsName);
    EXPECT_EQ("rt/" + RosTopicName("robot/cam", c.topic), c.ddsName);
    EXPECT_STREQ(DdsTypeName(c.topic), c.typeName);
    // The generated type goes on the wire under this name: the IDL's modules must agree.
    EXPECT_STREQ(c.descriptor->m_typename, c.typeName);
  }
}

TEST(Ros2NamesTest, FrameIdsNameTheOpticalFrames) {
  EXPECT_EQ(DepthFrameId("cam"), "cam_depth_optical_frame");
  EXPECT_EQ(ColourFrameId("cam"), "cam_color_optical_frame");
  // The leading slash is dropped and the inner one becomes an underscore, so "/robot/cam" gives
  // "robot_cam".
  EXPECT_EQ(DepthFrameId("/robot/cam"), "robot_cam_depth_optical_frame");
}

}  // namespace
}  // namespace depthscope::ros2_wire
