/*
 * Decides the DDS domain and the Cyclone configuration text from the environment and the command
 * line. MakeParticipantSettings checks the domain id, then the discovery range, then picks one of
 * three reaches: a named interface, the subnet or loopback. It appends the user's own
 * configuration last, since order decides which value wins. ChoosesInterfaces looks ahead into
 * that configuration so that ours does not add a second interface list.
 */
#include "ros2_wire/dds_reach.h"

#include <net/if.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace depthscope::ros2_wire {

namespace {

// Keeps unset apart from set but empty; the callers below treat the two alike.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Loopback only: ROS 2's LOCALHOST range as Cyclone's settings.
constexpr const char* kLoopbackInterface =
    "<General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces></General>";
// Without multicast, participants find each other by unicast to ports that follow from the
// participant index. Automatic indexes let several processes share the host, and the maximum
// bounds how many ports are tried.
constexpr const char* kLoopbackConfig =
    "<General><AllowMulticast>false</AllowMulticast></General>"
    "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<MaxAutoParticipantIndex>64</MaxAutoParticipantIndex>"
    "<Peers><Peer Address=\"127.0.0.1\"/></Peers></Discovery>";

// A name safe to put in an XML attribute as it is.
bool PlainInterfaceName(const std::string& name) {
  // IF_NAMESIZE counts the terminating null, so a name of that length is already too long.
  if (name.empty() || name.size() >= IF_NAMESIZE) return false;
  for (char c : name) {
    // The quote and markup characters would break out of the XML attribute, and the comma
    // separates configuration sources. Where char is signed, bytes from 0x80 up are negative and
    // are refused by the first test too.
    if (c <= ' ' || c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c == '/' ||
        c == ',' || c == 0x7f) {
      return false;
    }
  }
  return true;
}

// Whether the user's Cyclone settings (XML fragments and files, comma-separated) choose
// interfaces: Cyclone adds up interface lists, and refuses one named twice.
bool ChoosesInterfaces(const std::string& uri) {
  size_t start = 0;
  // The last item sets end to the size and start one past it, which ends the loop. An empty string
  // gives one empty item and the answer false.
  while (start <= uri.size()) {
    size_t end = uri.find(',', start);
    if (end == std::string::npos) end = uri.size();
    std::string item = uri.substr(start, end - start);
    start = end + 1;
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front()))) {
      item.erase(0, 1);
    }
    if (item.empty()) continue;
    std::string text;
    if (item.front() == '<') {
      text = item;
    } else {
      if (item.rfind("file://", 0) == 0) item.erase(0, 7);
      std::ifstream file(item);
      // A file that cannot be opened yields empty text and so counts as naming no interface.
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    if (text.find("NetworkInterface") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

ReachEnvironment ReachEnvironment::FromProcess() {
  return ReachEnvironment{Variable("ROS_DOMAIN_ID"), Variable("ROS_AUTOMATIC_DISCOVERY_RANGE"),
                          Variable("CYCLONEDDS_URI")};
}

std::optional<ParticipantSettings> MakeParticipantSettings(const ReachRequest& request,
                                                           const ReachEnvironment& environment,
                                                           std::string* error) {
  ParticipantSettings settings;
  if (environment.rosDomainId && !environment.rosDomainId->empty()) {
    const std::string& text = *environment.rosDomainId;
    uint32_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // The whole text must be used up: "7" passes, while "7a", "-1" and "233" are refused, as is a
    // number too large for 32 bits.
    if (ec != std::errc() || end != text.data() + text.size() || id > kMaxRosDomainId) {
      *error = "ROS_DOMAIN_ID \"" + text + "\" is not a domain id (0 to 232)";
      return std::nullopt;
    }
    settings.domainId = id;
  }

  bool subnet = false;
  if (environment.discoveryRange && !environment.discoveryRange->empty()) {
    const std::string& range = *environment.discoveryRange;
    if (range == "SUBNET" || range == "SYSTEM_DEFAULT") {
      subnet = true;
    } else if (range != "LOCALHOST") {
      *error = "ROS_AUTOMATIC_DISCOVERY_RANGE \"" + range +
               "\" is not one depthscope takes (LOCALHOST, SUBNET or SYSTEM_DEFAULT)";
      return std::nullopt;
    }
  }

  const bool userChoosesInterfaces =
      environment.cycloneConfig && ChoosesInterfaces(*environment.cycloneConfig);
  // A named interface takes precedence over the discovery range, though a bad range has already
  // been refused above.
  if (!request.interface.empty()) {
    if (!PlainInterfaceName(request.interface)) {
      *error = "\"" + request.interface + "\" is not a network interface name";
      return std::nullopt;
    }
    settings.network = true;
    if (!userChoosesInterfaces) {
      settings.config = "<General><Interfaces><NetworkInterface name=\"" + request.interface +
                        "\"/></Interfaces></General>";
    }
  } else if (subnet) {
    settings.network = true;  // Cyclone's own choice
  } else {
    settings.config = userChoosesInterfaces ? std::string() : std::string(kLoopbackInterface);
    settings.config += kLoopbackConfig;
  }

  if (environment.cycloneConfig && !environment.cycloneConfig->empty()) {
    // The separator goes in only when there is text of ours before it, so the list does not start
    // with an empty item.
    if (!settings.config.empty()) settings.config += ",";
    settings.config += *environment.cycloneConfig;
  }
  return settings;
}

std::optional<std::string> InterfaceProblem(const std::string& name) {
  // The plain check runs first and refuses control characters, so c_str() hands over the whole
  // name with no null inside it. An index of 0 means the kernel knows no such interface.
  if (!PlainInterfaceName(name) || if_nametoindex(name.c_str()) == 0) {
    return "no network interface \"" + name + "\"";
  }
  return std::nullopt;
}

}  // namespace depthscope::ros2_wire
