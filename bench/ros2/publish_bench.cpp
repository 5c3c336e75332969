// Publishing a camera as ROS 2 topics on loopback: 640x480 depth and colour at 30 fps, published
// by CameraPublisher and received by a subscriber in the same process (its own participant and
// thread), every frame checked for. Counters: CPU per frame on each side (the publishing
// thread's, the subscribing thread's), the latency from just before the publish call to the
// subscriber's take (median and 99th percentile, depth images), and the frames lost (must be 0).
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "ros2_publish/camera_publisher.h"
#include "ros2_wire/ros2_messages.h"
#include "runtime/capture_time.h"
#include "tests/ros2/topic_listener.h"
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

  // The subscriber: a participant of its own in the same domain, on a thread of its own.
  const dds_entity_t participant =
      dds_create_participant(settings->participant.domainId, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> depthReceived{0};
  std::atomic<uint64_t> colourReceived{0};
  std::vector<int64_t> latencies;
  int64_t subscriberCpu = 0;
  std::atomic<bool> ready{false};
  std::thread subscriber([&] {
    test::TopicListener listener(participant, "bench");
    ready = true;
    const int64_t cpuStart = ThreadCpuMicroseconds();
    test::Received received;
    while (!stop) {
      listener.Wait(std::chrono::milliseconds(5));
      listener.Take(&received);
      const int64_t now = WallClockNow().microseconds;
      for (const auto& image : received.depth) {
        latencies.push_back(now - (int64_t{image.sec} * 1000000 + image.nanosec / 1000));
      }
      depthReceived += received.depth.size();
      colourReceived += received.colour.size();
      received = {};
    }
    subscriberCpu = ThreadCpuMicroseconds() - cpuStart;
  });
  while (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (!publisher->WaitForReaders(1, std::chrono::seconds(10), nullptr)) {
    stop = true;
    subscriber.join();
    dds_delete(participant);
    state.SkipWithError("the subscriber never matched");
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
  // What was sent is delivered still: wait for the last frames, then stop the subscriber.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((depthReceived < sent || colourReceived < sent) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  subscriber.join();
  dds_delete(participant);

  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) {
    return latencies.empty()
               ? 0.0
               : static_cast<double>(
                     latencies[static_cast<size_t>(q * static_cast<double>(latencies.size() - 1))]);
  };
  state.counters["publish_cpu_us_per_frame"] = static_cast<double>(publisherCpu) / sent;
  state.counters["receive_cpu_us_per_frame"] = static_cast<double>(subscriberCpu) / sent;
  state.counters["latency_median_us"] = at(0.5);
  state.counters["latency_p99_us"] = at(0.99);
  state.counters["frames_lost"] =
      static_cast<double>(2 * sent - std::min<uint64_t>(sent, depthReceived) -
                          std::min<uint64_t>(sent, colourReceived));
  state.counters["write_failures"] = static_cast<double>(publisher->WriteFailures());
  if (depthReceived < sent || colourReceived < sent) state.SkipWithError("frames were lost");
}
BENCHMARK(BM_PublishDepthAndColourAt30Fps)
    ->Iterations(300)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace depthscope

BENCHMARK_MAIN();
