// ros2_listen NAMESPACE COUNT OUT_DIR: a subscriber of a camera's topics as a program, for the
// tests of publishers other than the viewer (the Python module's). Takes COUNT depth and COUNT
// colour images, writing each image's data to OUT_DIR/depth_N.raw or colour_N.raw and a line per
// message to standard output:
//   depth|colour N SEC NANOSEC WIDTH HEIGHT ENCODING STEP FRAME_ID
//   depth_info|colour_info N SEC NANOSEC WIDTH HEIGHT FX FY CX CY MODEL
// Exits 0 once it has them, 1 after 30 s without. Its DDS settings come from the environment
// (ROS_DOMAIN_ID, CYCLONEDDS_URI) as a publisher's do.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "tests/ros2/topic_listener.h"

using namespace depthscope;

namespace {

void WriteData(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: ros2_listen NAMESPACE COUNT OUT_DIR\n", stderr);
    return 2;
  }
  const std::string ns = argv[1];
  const size_t count = std::strtoul(argv[2], nullptr, 10);
  const std::string outDir = argv[3];
  std::string error;
  const auto settings =
      ros2_wire::MakeParticipantSettings({}, ros2_wire::ReachEnvironment::FromProcess(), &error);
  auto participant = settings ? ros2_wire::DdsParticipant::Open(*settings, &error) : nullptr;
  if (!participant) {
    std::fprintf(stderr, "ros2_listen: %s\n", error.c_str());
    return 1;
  }
  test::TopicListener listener(*participant, ns);
  test::Received received;
  std::fputs("ros2_listen: ready\n", stderr);
  std::fflush(stderr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((received.depth.size() < count || received.colour.size() < count ||
          received.depthInfo.size() < count || received.colourInfo.size() < count) &&
         std::chrono::steady_clock::now() < deadline) {
    listener.Wait(std::chrono::milliseconds(50));
    listener.Take(&received);
  }
  const auto images = [&](const char* name, const std::vector<test::ReceivedImage>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& m = list[i];
      std::printf("%s %zu %d %u %u %u %s %u %s\n", name, i, m.sec, m.nanosec, m.width, m.height,
                  m.encoding.c_str(), m.step, m.frameId.c_str());
      WriteData(outDir + "/" + name + "_" + std::to_string(i) + ".raw", m.data);
    }
  };
  const auto infos = [&](const char* name, const std::vector<test::ReceivedInfo>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& m = list[i];
      std::printf("%s %zu %d %u %u %u %.9g %.9g %.9g %.9g '%s'\n", name, i, m.sec, m.nanosec,
                  m.width, m.height, m.k[0], m.k[4], m.k[2], m.k[5], m.distortionModel.c_str());
    }
  };
  images("depth", received.depth);
  images("colour", received.colour);
  infos("depth_info", received.depthInfo);
  infos("colour_info", received.colourInfo);
  const bool all = received.depth.size() >= count && received.colour.size() >= count;
  if (!all) std::fputs("ros2_listen: timed out\n", stderr);
  return all ? 0 : 1;
}
