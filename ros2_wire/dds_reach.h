// How far a participant reaches, and on which DDS domain: the configuration our participants
// are created with. Functions of the settings given (the environment is read only by
// ReachEnvironment::FromProcess, the files CYCLONEDDS_URI lists only to see whether they name
// interfaces); nothing here blocks or touches DDS.
//
// The rule, as ROS 2's ROS_AUTOMATIC_DISCOVERY_RANGE=LOCALHOST: by default a participant talks
// on the loopback interface only, without multicast, finding its peers at 127.0.0.1. It reaches
// the network only when asked to: an interface named (--publish-on INTERFACE: that interface,
// multicast as Cyclone's default), or ROS_AUTOMATIC_DISCOVERY_RANGE=SUBNET or SYSTEM_DEFAULT
// (Cyclone's own choice of interface). ROS_DOMAIN_ID chooses the domain (0 when unset).
//
// A user's CYCLONEDDS_URI is joined after ours: where both set the same thing, the user's wins
// (Cyclone reads the sources in order, a later value replacing an earlier one). Interfaces are a
// list Cyclone adds up, so where the user's settings name any (NetworkInterface, in an XML
// fragment or a file it lists), ours name none and the user's are the ones used, --publish-on's
// too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace depthscope::ros2_wire {

inline constexpr uint32_t kMaxRosDomainId = 232;

// The environment variables the reach reads; unset is nullopt.
struct ReachEnvironment {
  std::optional<std::string> rosDomainId;     // ROS_DOMAIN_ID
  std::optional<std::string> discoveryRange;  // ROS_AUTOMATIC_DISCOVERY_RANGE
  std::optional<std::string> cycloneConfig;   // CYCLONEDDS_URI

  static ReachEnvironment FromProcess();
};

// What the user asked for on the command line.
struct ReachRequest {
  std::string interface;  // --publish-on; empty: not given
};

// What a participant is created with (DdsParticipant::Open).
struct ParticipantSettings {
  uint32_t domainId = 0;
  bool network = false;  // reaches beyond loopback
  std::string config;    // Cyclone's configuration: our XML, then the user's CYCLONEDDS_URI
};

// The settings for `request` under `environment`, or nothing with the reason in `error` (one
// line: a domain id outside 0..232 or not a number, a discovery range we do not take, an
// interface name that is not one). The interface is not looked up here: InterfaceProblem does.
// Reads the files CYCLONEDDS_URI lists, if any (to see whether they name interfaces).
std::optional<ParticipantSettings> MakeParticipantSettings(const ReachRequest& request,
                                                           const ReachEnvironment& environment,
                                                           std::string* error);

// The problem with `name` as --publish-on's interface on this machine (no such interface), or
// nothing. Asks the kernel (if_nametoindex); never blocks.
std::optional<std::string> InterfaceProblem(const std::string& name);

}  // namespace depthscope::ros2_wire
