// What every DDS test run here uses: a domain of its own (from the test's name and the process,
// so that tests run side by side, and other people's, stay apart) and Cyclone settings that keep
// it on the loopback interface without multicast.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

namespace depthscope::test {

inline constexpr const char* kLoopbackOnlyUri =
    "<General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General>"
    "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<Peers><Peer Address=\"127.0.0.1\"/></Peers></Discovery>";

// A domain id in 1..100 for the test `name` in this process: Cyclone's ports for the domains
// near 232 pass 65535 once a few participants share one.
inline uint32_t TestDomainId(const std::string& name) {
  const size_t mixed =
      std::hash<std::string>{}(name) ^ (static_cast<size_t>(getpid()) * 2654435761u);
  return 1 + static_cast<uint32_t>(mixed % 100);
}

}  // namespace depthscope::test
