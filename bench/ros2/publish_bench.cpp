// Publishing a camera as ROS 2 topics on loopback: 640x480 depth and colour at 30 fps, published
// by CameraPublisher and received by another process (publish_receiver.cpp), so the samples cross
// UDP on lo; every frame checked for. Counters: CPU per frame on each side (the publishing
// thread's; the receiving process's, all its threads), the latency from just before the publish
// call to the receiver's take (wall clock on both sides; median and 99th percentile, depth
// images), and the frames lost (must be 0).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ros2_publish/camera_publisher.h"
#include "ros2_wire/ros2_messages.h"
#include "runtime/capture_time.h"
#include "tests/ros2/child_viewer.h"
#include "tests/ros2_wire/test_domain.h"

namespace depthscope {
namespace {

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

int64_t ThreadCpuMicroseconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1000000 + t.tv_nsec / 1000;
}

void BM_PublishDepthAndColourAt30Fps(benchmark::State& state) {
  ros2_wire::ReachEnvironment environment;
  environment.rosDomainId = std::to_string(test::TestDomainId("bench_ros2_publish"));
  environment.cycloneConfig = test::kLoopbackOnlyUri;
  std::string error;
  const auto settings = ros2_publish::MakePublishSettings("bench", false, "", environment, &error);
  auto publisher = settings ? ros2_publish::CameraPublisher::Open(*settings, &error) : nullptr;
  if (!publisher) {
    state.SkipWithError(error.c_str());
    return;
  }
  StreamCalibration calibration{};
  calibration.width = kWidth;
  calibration.height = kHeight;
  calibration.fx = calibration.fy = 554.256f;
  calibration.cx = 319.5f;
  calibration.cy = 239.5f;
  calibration.metresPerUnit = 0.001f;
  publisher->SetCalibrations(calibration, calibration, 0.001f);

  // The subscriber: a process of its own on the same domain and settings, so every sample
  // crosses UDP on loopback. The child is killed and reaped when the benchmark leaves early.
  const uint64_t frames = static_cast<uint64_t>(state.max_iterations);
  const auto out = std::filesystem::temp_directory_path() /
                   ("bench_ros2_publish." + std::to_string(getpid()) + ".out");
  const auto err = std::filesystem::path(out).replace_extension(".err");
  test::ChildViewer receiver(DEPTHSCOPE_PUBLISH_RECEIVER, {"bench", std::to_string(frames)},
                             {{"ROS_DOMAIN_ID", *environment.rosDomainId},
                              {"CYCLONEDDS_URI", *environment.cycloneConfig},
                              {"ROS_AUTOMATIC_DISCOVERY_RANGE", ""}},
                             out.string(), err.string());
  const auto leave = [&](const std::string& why) {
    const std::string text = why + ": " + test::ReadFile(err.string());
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    state.SkipWithError(text.c_str());
  };
  // Matched on every topic before the first frame, so none is lost at the start.
  if (!publisher->WaitForReaders(1, std::chrono::seconds(10),
                                 [&] { return receiver.Ended().has_value(); })) {
    leave("the receiver never matched");
    return;
  }

  std::vector<uint16_t> depth(size_t{kWidth} * kHeight);
  std::vector<uint8_t> colour(size_t{kWidth} * kHeight * 4);
  for (size_t i = 0; i < depth.size(); ++i) depth[i] = static_cast<uint16_t>(500 + i % 4000);
  for (size_t i = 0; i < colour.size(); ++i) colour[i] = static_cast<uint8_t>(i * 7);

  const auto period = std::chrono::microseconds(33333);
  auto next = std::chrono::steady_clock::now();
  int64_t publisherCpu = 0;
  uint64_t sent = 0;
  for (auto _ : state) {
    std::this_thread::sleep_until(next);
    next += period;
    const CaptureTime now = WallClockNow();
    const int64_t cpuStart = ThreadCpuMicroseconds();
    publisher->PublishColour({colour.data(), size_t{kWidth} * 4, kWidth, kHeight,
                              ros2_publish::ColourLayout::kBgra, now});
    publisher->PublishDepth(
        {reinterpret_cast<const uint8_t*>(depth.data()), size_t{kWidth} * 2, kWidth, kHeight, now});
    publisherCpu += ThreadCpuMicroseconds() - cpuStart;
    ++sent;
  }
  // What was sent is delivered still: the receiver ends once it has every frame.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!receiver.Ended() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!receiver.Ended()) {
    leave("the receiver did not end");
    return;
  }
  uint64_t depthReceived = 0;
  uint64_t colourReceived = 0;
  int64_t receiverCpu = 0;
  std::vector<int64_t> latencies;
  for (const std::string& line : test::Lines(test::ReadFile(out.string()))) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "received") {
      words >> depthReceived >> colourReceived >> receiverCpu;
    } else if (key == "latency_us") {
      int64_t latency = 0;
      words >> latency;
      latencies.push_back(latency);
    }
  }
  std::filesystem::remove(out);
  std::filesystem::remove(err);

  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies.empty()
               ? 0.0
               : static_cast<double>(
                     latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))]);
  };
  state.counters["publish_cpu_us_per_frame"] = static_cast<double>(publisherCpu) / sent;
  state.counters["receive_cpu_us_per_frame"] = static_cast<double>(receiverCpu) / sent;
  state.counters["latency_median_us"] = at(0.5);
  state.counters["latency_p99_us"] = at(0.99);
  state.counters["frames_lost"] =
      static_cast<double>(2 * sent - std::min<uint64_t>(sent, depthReceived) -
                          std::min<uint64_t>(sent, colourReceived));
  state.counters["write_failures"] = static_cast<double>(publisher->WriteFailures());
  if (depthReceived < sent || colourReceived < sent) state.SkipWithError("frames were lost");
}
BENCHMARK(BM_PublishDepthAndColourAt30Fps)
    ->Iterations(150)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace depthscope

BENCHMARK_MAIN();
