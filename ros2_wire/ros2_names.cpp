/*
 * Builds the topic, type and frame names under which a camera appears in ROS 2. NamespaceOf drops
 * one leading slash and the other functions go through it, so "/cam" and "cam" give the same
 * names. Only NamespaceProblem checks the text; the builders take it as it comes, so the check
 * belongs before them.
 */
#include "ros2_wire/ros2_names.h"

namespace depthscope::ros2_wire {

namespace {

// Plain ASCII ranges, where std::isalpha would depend on the locale.
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string Quoted(std::string_view name) {
  std::string quoted;
  quoted.reserve(name.size() + 2);
  quoted.push_back('"');
  quoted.append(name);
  quoted.push_back('"');
  return quoted;
}

const char* TopicSuffix(CameraTopic topic) {
  switch (topic) {
    case CameraTopic::kDepthImage:
      return "/depth/image_raw";
    case CameraTopic::kColourImage:
      return "/color/image_raw";
    case CameraTopic::kDepthInfo:
      return "/depth/camera_info";
    case CameraTopic::kColourInfo:
      return "/color/camera_info";
    case CameraTopic::kDepthPoints:
      return "/depth/points";
  }
  return "";
}

std::string FrameId(std::string_view ns, const char* suffix) {
  std::string id(NamespaceOf(ns));
  for (char& c : id) {
    // Slashes become underscores: "/lab/cam1" with the depth suffix gives
    // "lab_cam1_depth_optical_frame".
    if (c == '/') c = '_';
  }
  return id + suffix;
}

}  // namespace

std::optional<std::string> NamespaceProblem(std::string_view name) {
  constexpr const char* kRule =
      " is not a ROS namespace (letters, digits, underscores and slashes, no part starting with "
      "a digit)";
  const std::string_view ns = NamespaceOf(name);
  if (ns.empty()) return Quoted(name) + kRule;
  // True while the next character would open a part. In "cam//x" the second slash meets it still
  // true and is refused; in "a/2b" the digit does.
  bool partStart = true;
  for (char c : ns) {
    if (c == '/') {
      if (partStart) return Quoted(name) + kRule;  // an empty part
      partStart = true;
      continue;
    }
    if (!IsLetter(c) && !IsDigit(c) && c != '_') return Quoted(name) + kRule;
    if (partStart && IsDigit(c)) return Quoted(name) + kRule;
    partStart = false;
  }
  if (partStart) return Quoted(name) + kRule;  // a trailing slash
  return std::nullopt;
}

// The result is a view into the caller's text and must not outlive it. Just one slash goes:
// "//cam" leaves "/cam", which NamespaceProblem refuses as an empty part.
std::string_view NamespaceOf(std::string_view name) {
  if (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return name;
}

std::string RosTopicName(std::string_view ns, CameraTopic topic) {
  return std::string(NamespaceOf(ns)) + TopicSuffix(topic);
}

std::string DdsTopicName(std::string_view ns, CameraTopic topic) {
  // ROS 2 puts "rt/" before topic names on DDS, so "/cam" gives "rt/cam/depth/points" for the
  // points.
  return "rt/" + RosTopicName(ns, topic);
}

// These follow ROS 2's naming of message types on DDS; a reader matches a writer only when topic
// and type names both agree.
const char* DdsTypeName(CameraTopic topic) {
  switch (topic) {
    case CameraTopic::kDepthImage:
    case CameraTopic::kColourImage:
      return "sensor_msgs::msg::dds_::Image_";
    case CameraTopic::kDepthInfo:
    case CameraTopic::kColourInfo:
      return "sensor_msgs::msg::dds_::CameraInfo_";
    case CameraTopic::kDepthPoints:
      return "sensor_msgs::msg::dds_::PointCloud2_";
  }
  return "";
}

std::string DepthFrameId(std::string_view ns) {
  return FrameId(ns, "_depth_optical_frame");
}
std::string ColourFrameId(std::string_view ns) {
  return FrameId(ns, "_color_optical_frame");
}

}  // namespace depthscope::ros2_wire
