// The participant's reach and domain from the command line and the environment.
#include "ros2_wire/dds_reach.h"

#include <gtest/gtest.h>

#include <cctype>

namespace depthscope::ros2_wire {
namespace {

// The loopback settings without the interface choice, kept apart because a user's own interfaces
// replace that part and leave this one standing. Multicast is off, so participants find each other
// through the one peer address.
constexpr const char* kLoopbackRest =
    "<General><AllowMulticast>false</AllowMulticast></General>"
    "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<MaxAutoParticipantIndex>64</MaxAutoParticipantIndex>"
    "<Peers><Peer Address=\"127.0.0.1\"/></Peers></Discovery>";
// What is expected when nobody asks for the network. The comparison is by exact text, so the order
// of the elements here matters as much as their content.
const std::string kLoopback =
    std::string("<General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces></General>") +
    kLoopbackRest;
// The user's own choice of interface. It has the same text as the opening of kLoopback, so a
// result that kept both would name lo twice.
const std::string kUserLo =
    "<General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces></General>";

// One row of the table: what is asked for, what the environment says, and the outcome. The
// environment's three values are, in order, the domain id, the discovery range and the user's
// Cyclone settings; nullopt stands for a variable that is not set, which the rows test apart from
// an empty one.
struct ReachCase {
  const char* fault;  // what a wrong result would let through
  ReachRequest request;
  ReachEnvironment environment;
  // Expected: the settings, or the error.
  uint32_t domainId;
  // True once the network is asked for by range or by interface. It follows the request, not the
  // final config: with eth0 requested and the user's settings naming lo, it is still true.
  bool network;
  std::string config;
  // Empty means the row must succeed. Any text makes it a refusal row, and then the domain,
  // network and config above are not looked at.
  std::string error;
};

class ReachTest : public testing::TestWithParam<ReachCase> {};

// Runs once per row and takes one of two paths, chosen by whether the row expects an error.
TEST_P(ReachTest, GivesTheSettingsOrTheReason) {
  const ReachCase& c = GetParam();
  std::string error;
  const auto settings = MakeParticipantSettings(c.request, c.environment, &error);
  if (!c.error.empty()) {
    EXPECT_FALSE(settings.has_value()) << c.fault;
    // The whole message is compared, so rewording an error means changing its rows too.
    EXPECT_EQ(error, c.error) << c.fault;
    // A refusal holds no settings, so the checks below must not be reached.
    return;
  }
  // Stops the test here on failure, since the lines below dereference the optional; the unexpected
  // error is printed with the fault.
  ASSERT_TRUE(settings.has_value()) << c.fault << ": " << error;
  EXPECT_EQ(settings->domainId, c.domainId) << c.fault;
  EXPECT_EQ(settings->network, c.network) << c.fault;
  EXPECT_EQ(settings->config, c.config) << c.fault;
}

// Only the interface is set. Nothing from kLoopbackRest goes with it, so multicast and discovery
// stay at Cyclone's defaults once a network interface is requested.
const std::string kEth0 =
    "<General><Interfaces><NetworkInterface name=\"eth0\"/></Interfaces></General>";

// The rows fix an order of precedence: the user's interfaces beat the requested one, which beats
// the discovery range. Other user settings follow ours after a comma. Limits are tested from both
// sides: domain 232 passes and 233 fails. 4294967297 is 2^32 + 1, which would turn into domain 1
// if cut to 32 bits. Range names are case-sensitive, so "subnet" fails where "SUBNET" passes. The
// overlong interface name has 17 characters, where Linux allows 15. Quotes and commas are refused
// because the name is placed inside XML, and a comma separates one config from the next.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReachTest,
    testing::Values(
        ReachCase{"the network reached unasked", {}, {}, 0, false, kLoopback, ""},
        ReachCase{"LOCALHOST reaching the network",
                  {},
                  {std::nullopt, "LOCALHOST", std::nullopt},
                  0,
                  false,
                  kLoopback,
                  ""},
        ReachCase{"an empty range taken for the network",
                  {},
                  {std::nullopt, "", std::nullopt},
                  0,
                  false,
                  kLoopback,
                  ""},
        ReachCase{
            "SUBNET kept on loopback", {}, {std::nullopt, "SUBNET", std::nullopt}, 0, true, "", ""},
        ReachCase{"SYSTEM_DEFAULT kept on loopback",
                  {},
                  {std::nullopt, "SYSTEM_DEFAULT", std::nullopt},
                  0,
                  true,
                  "",
                  ""},
        ReachCase{"the interface asked for not used", {"eth0"}, {}, 0, true, kEth0, ""},
        ReachCase{"the interface losing to LOCALHOST",
                  {"eth0"},
                  {std::nullopt, "LOCALHOST", std::nullopt},
                  0,
                  true,
                  kEth0,
                  ""},
        ReachCase{"ROS_DOMAIN_ID ignored",
                  {},
                  {"42", std::nullopt, std::nullopt},
                  42,
                  false,
                  kLoopback,
                  ""},
        ReachCase{"the highest ROS domain refused",
                  {},
                  {"232", std::nullopt, std::nullopt},
                  232,
                  false,
                  kLoopback,
                  ""},
        ReachCase{"an empty ROS_DOMAIN_ID refused",
                  {},
                  {"", std::nullopt, std::nullopt},
                  0,
                  false,
                  kLoopback,
                  ""},
        ReachCase{"the user's settings dropped or put first",
                  {},
                  {std::nullopt, std::nullopt, "<Tracing><Verbosity>config</Verbosity></Tracing>"},
                  0,
                  false,
                  std::string(kLoopback) + ",<Tracing><Verbosity>config</Verbosity></Tracing>",
                  ""},
        ReachCase{"the user's interfaces added to ours (Cyclone refuses lo twice)",
                  {},
                  {std::nullopt, std::nullopt, kUserLo},
                  0,
                  false,
                  std::string(kLoopbackRest) + "," + kUserLo,
                  ""},
        ReachCase{"the user's interfaces losing to --publish-on's",
                  {"eth0"},
                  {std::nullopt, std::nullopt, kUserLo},
                  0,
                  true,
                  kUserLo,
                  ""},
        ReachCase{"the user's settings dropped under SUBNET",
                  {},
                  {std::nullopt, "SUBNET", "file:///etc/dds.xml"},
                  0,
                  true,
                  "file:///etc/dds.xml",
                  ""},
        ReachCase{"a domain past ROS's range taken",
                  {},
                  {"233", std::nullopt, std::nullopt},
                  0,
                  false,
                  "",
                  "ROS_DOMAIN_ID \"233\" is not a domain id (0 to 232)"},
        ReachCase{"a negative domain taken",
                  {},
                  {"-1", std::nullopt, std::nullopt},
                  0,
                  false,
                  "",
                  "ROS_DOMAIN_ID \"-1\" is not a domain id (0 to 232)"},
        ReachCase{"a domain with trailing text taken",
                  {},
                  {"7x", std::nullopt, std::nullopt},
                  0,
                  false,
                  "",
                  "ROS_DOMAIN_ID \"7x\" is not a domain id (0 to 232)"},
        ReachCase{"a huge domain wrapping round",
                  {},
                  {"4294967297", std::nullopt, std::nullopt},
                  0,
                  false,
                  "",
                  "ROS_DOMAIN_ID \"4294967297\" is not a domain id (0 to 232)"},
        ReachCase{"an unknown range taken for one",
                  {},
                  {std::nullopt, "subnet", std::nullopt},
                  0,
                  false,
                  "",
                  "ROS_AUTOMATIC_DISCOVERY_RANGE \"subnet\" is not one depthscope takes "
                  "(LOCALHOST, SUBNET or SYSTEM_DEFAULT)"},
        ReachCase{"OFF taken as some range",
                  {},
                  {std::nullopt, "OFF", std::nullopt},
                  0,
                  false,
                  "",
                  "ROS_AUTOMATIC_DISCOVERY_RANGE \"OFF\" is not one depthscope takes (LOCALHOST, "
                  "SUBNET or SYSTEM_DEFAULT)"},
        ReachCase{"XML let in through the interface name",
                  {"lo\"/><x"},
                  {},
                  0,
                  false,
                  "",
                  "\"lo\"/><x\" is not a network interface name"},
        ReachCase{"a list separator let in through the interface name",
                  {"lo,eth0"},
                  {},
                  0,
                  false,
                  "",
                  "\"lo,eth0\" is not a network interface name"},
        ReachCase{"an overlong interface name taken",
                  {"abcdefghijklmnopq"},
                  {},
                  0,
                  false,
                  "",
                  "\"abcdefghijklmnopq\" is not a network interface name"}),
    [](const testing::TestParamInfo<ReachCase>& info) {
      // The fault text doubles as the test's name. GoogleTest takes only letters, digits and
      // underscores there, so "ROS_DOMAIN_ID ignored" becomes ROS_DOMAIN_ID_ignored. Names must be
      // unique, so two faults may not differ in punctuation alone.
      std::string name = info.param.fault;
      for (char& c : name) {
        // The cast is needed because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

// Depends on the machine running it, which must have lo and no nosuchif0. The made-up name is well
// formed and short enough, so it is refused for not existing, with a different message from the
// one for a malformed name.
TEST(InterfaceTest, KnowsLoopbackAndRefusesAMadeUpName) {
  EXPECT_EQ(InterfaceProblem("lo"), std::nullopt);
  EXPECT_EQ(InterfaceProblem("nosuchif0"), "no network interface \"nosuchif0\"");
}

}  // namespace
}  // namespace depthscope::ros2_wire
