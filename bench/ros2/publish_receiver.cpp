// publish_receiver NAMESPACE COUNT: the receiving end of bench_ros2_publish as a process of its
// own, so that the samples cross UDP on loopback rather than Cyclone's delivery inside one
// process. Takes COUNT depth and COUNT colour images of NAMESPACE's topics, then writes to
// standard output one line of totals and one line per depth image taken:
//   received DEPTH COLOUR CPU_US   (CPU_US: this process's CPU, every thread, from ready to done)
//   latency_us US                  (wall clock at the take minus the image's stamp)
// Exits 0 once it has them, 1 after 30 s without, or when its parent goes. Its DDS settings come
// from the environment (ROS_DOMAIN_ID, CYCLONEDDS_URI) as a publisher's do.
#include <sys/prctl.h>
#include <time.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "runtime/capture_time.h"
#include "tests/ros2/topic_listener.h"

using namespace depthscope;

namespace {

int64_t ProcessCpuMicroseconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
  // A benchmark that dies leaves no receiver behind.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 3) {
    std::fputs("usage: publish_receiver NAMESPACE COUNT\n", stderr);
    return 2;
  }
  const std::string ns = argv[1];
  const size_t count = std::strtoul(argv[2], nullptr, 10);
  std::string error;
  const auto settings =
      ros2_wire::MakeParticipantSettings({}, ros2_wire::ReachEnvironment::FromProcess(), &error);
  auto participant = settings ? ros2_wire::DdsParticipant::Open(*settings, &error) : nullptr;
  if (!participant) {
    std::fprintf(stderr, "publish_receiver: %s\n", error.c_str());
    return 1;
  }
  test::TopicListener listener(*participant, ns);
  const int64_t cpuStart = ProcessCpuMicroseconds();
  std::vector<int64_t> latencies;
  latencies.reserve(count);
  size_t depth = 0;
  size_t colour = 0;
  test::Received received;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((depth < count || colour < count) && std::chrono::steady_clock::now() < deadline) {
    listener.Wait(std::chrono::milliseconds(5));
    listener.Take(&received);
    const int64_t now = WallClockNow().microseconds;
    for (const auto& image : received.depth) {
      latencies.push_back(now - (int64_t{image.sec} * 1000000 + image.nanosec / 1000));
    }
    depth += received.depth.size();
    colour += received.colour.size();
    received = {};
  }
  const int64_t cpu = ProcessCpuMicroseconds() - cpuStart;
  std::printf("received %zu %zu %lld\n", depth, colour, static_cast<long long>(cpu));
  for (const int64_t latency : latencies) {
    std::printf("latency_us %lld\n", static_cast<long long>(latency));
  }
  if (depth < count || colour < count) std::fputs("publish_receiver: timed out\n", stderr);
  return depth >= count && colour >= count ? 0 : 1;
}
