// ROS 2's naming on DDS for a camera published under a namespace NS: which DDS topic and type
// each stream goes out as, the frame ids its headers name, and what a namespace may be. Pure
// functions: nothing here blocks, allocates beyond the strings returned, or touches DDS.
//
// A ROS 2 topic "NS/depth/image_raw" is the DDS topic "rt/NS/depth/image_raw"; a ROS 2 type
// "sensor_msgs/msg/Image" is the DDS type "sensor_msgs::msg::dds_::Image_".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace depthscope::ros2_wire {

// The five topics of a camera.
enum class CameraTopic {
  kDepthImage,   // NS/depth/image_raw, sensor_msgs/msg/Image, 16UC1 millimetres
  kColourImage,  // NS/color/image_raw, sensor_msgs/msg/Image, rgb8
  kDepthInfo,    // NS/depth/camera_info, sensor_msgs/msg/CameraInfo
  kColourInfo,   // NS/color/camera_info, sensor_msgs/msg/CameraInfo
  kDepthPoints,  // NS/depth/points, sensor_msgs/msg/PointCloud2 (x y z rgb)
};
inline constexpr std::array<CameraTopic, 5> kCameraTopics = {
    CameraTopic::kDepthImage, CameraTopic::kColourImage, CameraTopic::kDepthInfo,
    CameraTopic::kColourInfo, CameraTopic::kDepthPoints};

// The problem with `name` as a namespace, or nothing when it is one: a ROS name of letters,
// digits, underscores and slashes, no part of it starting with a digit, no empty part (one
// leading slash is allowed: "/cam" is "cam"). The text reads after "--publish: ".
std::optional<std::string> NamespaceProblem(std::string_view name);

// `name` without its leading slash. `name` must have passed NamespaceProblem.
std::string_view NamespaceOf(std::string_view name);

// The ROS 2 topic name ("NS/depth/image_raw"), as `ros2 topic list` shows it but for the
// leading slash; and its DDS topic name ("rt/NS/depth/image_raw").
std::string RosTopicName(std::string_view ns, CameraTopic topic);
std::string DdsTopicName(std::string_view ns, CameraTopic topic);

// The DDS type name of the topic's message ("sensor_msgs::msg::dds_::Image_"); a literal.
const char* DdsTypeName(CameraTopic topic);

// The frame id the headers of a stream name: "NS_depth_optical_frame" (depth, its camera info
// and the points) and "NS_color_optical_frame" (colour); slashes of NS become underscores.
std::string DepthFrameId(std::string_view ns);
std::string ColourFrameId(std::string_view ns);

}  // namespace depthscope::ros2_wire
