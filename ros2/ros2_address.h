// The recording address of a camera published as ROS 2 topics: "ros2:NAMESPACE", the word the
// viewer's --play takes. Pure: nothing here blocks or touches DDS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace depthscope::ros2 {

inline constexpr std::string_view kAddressScheme = "ros2:";

// What a path says as an address.
struct Address {
  bool claimed = false;                // starts with "ros2:": ours, whatever follows
  std::string nameSpace;               // without a leading slash; empty when `problem` is set
  std::optional<std::string> problem;  // the namespace is not one (one line)
};

Address ParseAddress(std::string_view path);

}  // namespace depthscope::ros2
