/*
 * Splits a path into claimed or not, then into namespace or problem: "ros2:cam" yields "cam",
 * while "ros2:" alone is a problem.
 */
#include "ros2/ros2_address.h"

#include "ros2_wire/ros2_names.h"

namespace depthscope::ros2 {

Address ParseAddress(std::string_view path) {
  Address address;
  // A path of another kind leaves `claimed` false with no problem set, which tells it apart from a
  // bad address.
  if (!path.starts_with(kAddressScheme)) return address;
  address.claimed = true;
  const std::string_view name = path.substr(kAddressScheme.size());
  if (name.empty()) {
    address.problem = "ros2: needs the camera's namespace (ros2:NAMESPACE)";
    return address;
  }
  if (std::optional<std::string> problem = ros2_wire::NamespaceProblem(name)) {
    address.problem = *problem;
    return address;
  }
  address.nameSpace = std::string(ros2_wire::NamespaceOf(name));
  return address;
}

}  // namespace depthscope::ros2
