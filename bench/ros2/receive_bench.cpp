// CPU per 640x480 frame on the ROS 2 back end's receive side (ros2/stream.cpp's TakeInto):
//   BM_Convert/ENCODING/STEP  the message checked and converted into the delivered frame, at
//                             full size (1) or its half (2, what the viewer's 320x240 depth is)
//   BM_TakeAndConvert/...     the same after a write and a take through a DDS reader of this
//                             process (serialising, delivering and deserialising included), on a
//                             domain of its own, loopback only
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ros2/image_message.h"
#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "ros2_wire/ros2_messages.h"
#include "ros2_wire/ros2_qos.h"

namespace {

using depthscope::ros2::Encoding;
using depthscope::ros2::ImageKind;
using depthscope::ros2::ImageView;

constexpr uint32_t kWidth = 640, kHeight = 480;

struct Case {
  const char* encoding;
  ImageKind kind;
  uint32_t bytes;
};
constexpr Case kCases[] = {{"16UC1", ImageKind::kDepth, 2},  {"32FC1", ImageKind::kDepth, 4},
                           {"rgb8", ImageKind::kColour, 3},  {"bgr8", ImageKind::kColour, 3},
                           {"mono8", ImageKind::kColour, 1}, {"mono16", ImageKind::kColour, 2}};

std::vector<uint8_t> Payload(const Case& c) {
  std::vector<uint8_t> data(static_cast<size_t>(kWidth) * kHeight * c.bytes);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  if (std::string(c.encoding) == "32FC1") {
    for (size_t i = 0; i < data.size() / 4; ++i) {
      const float metres = 0.5f + static_cast<float>(i % 4000) / 1000.0f;
      std::memcpy(data.data() + 4 * i, &metres, 4);
    }
  }
  return data;
}

// Checks and converts `image` into `out` at `step`, as the stream does; false for a fault.
bool Deliver(const Case& c, const ImageView& image, uint32_t step, std::vector<uint8_t>& out) {
  Encoding encoding{};
  if (depthscope::ros2::CheckImage(c.kind, image, kWidth, kHeight, &encoding) !=
      depthscope::ros2::ImageFault::kNone)
    return false;
  const uint32_t w = kWidth / step, h = kHeight / step;
  const uint32_t outBytes = c.kind == ImageKind::kDepth ? 2 : 3;
  depthscope::ros2::ConvertImage(image, encoding, w, h, step, out.data(), w * outBytes);
  return true;
}

void BM_Convert(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const uint32_t step = static_cast<uint32_t>(state.range(1));
  const std::vector<uint8_t> data = Payload(c);
  const ImageView image{kWidth, kHeight,     kWidth * c.bytes, c.encoding,
                        false,  data.data(), data.size()};
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    if (!Deliver(c, image, step, out)) state.SkipWithError("fault");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(c.encoding) + (step == 1 ? " 640x480" : " half"));
}

void BM_TakeAndConvert(benchmark::State& state) {
  const Case& c = kCases[state.range(0)];
  const uint32_t step = static_cast<uint32_t>(state.range(1));
  // Loopback only, and a domain of this run's own.
  setenv("CYCLONEDDS_URI",
         "<General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
         "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto"
         "</ParticipantIndex><Peers><Peer Address=\"127.0.0.1\"/></Peers></Discovery>",
         1);
  setenv("ROS_DOMAIN_ID", std::to_string(1 + getpid() % 232).c_str(), 1);
  std::string error;
  const auto settings = depthscope::ros2_wire::MakeParticipantSettings(
      {}, depthscope::ros2_wire::ReachEnvironment::FromProcess(), &error);
  std::unique_ptr<depthscope::ros2_wire::DdsParticipant> participant =
      settings ? depthscope::ros2_wire::DdsParticipant::Open(*settings, &error) : nullptr;
  if (!participant) {
    state.SkipWithError(error.c_str());
    return;
  }
  const dds_entity_t p = participant->participant();
  const auto qos = depthscope::ros2_wire::CameraTopicQos();
  const std::string name = std::string("rt/bench/") + c.encoding;
  const dds_entity_t topic =
      dds_create_topic(p, &sensor_msgs_msg_dds__Image__desc, name.c_str(), qos.get(), nullptr);
  const dds_entity_t writer = dds_create_writer(p, topic, qos.get(), nullptr);
  const dds_entity_t reader = dds_create_reader(p, topic, qos.get(), nullptr);
  std::vector<uint8_t> data = Payload(c);
  std::string encodingName = c.encoding;
  sensor_msgs_msg_dds__Image_ m{};
  m.width = kWidth;
  m.height = kHeight;
  m.step = kWidth * c.bytes;
  m.encoding = encodingName.data();
  m.header.frame_id = encodingName.data();
  m.data._buffer = data.data();
  m.data._length = m.data._maximum = static_cast<uint32_t>(data.size());
  std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * 3);
  for (auto _ : state) {
    dds_write(writer, &m);
    void* samples[1] = {nullptr};
    dds_sample_info_t info;
    const dds_return_t n = dds_take(reader, samples, &info, 1, 1);
    if (n != 1) {
      state.SkipWithError("no sample taken");
      break;
    }
    const auto& taken = *static_cast<const sensor_msgs_msg_dds__Image_*>(samples[0]);
    const ImageView image{taken.width, taken.height,       taken.step,        taken.encoding,
                          false,       taken.data._buffer, taken.data._length};
    if (!Deliver(c, image, step, out)) state.SkipWithError("fault");
    dds_return_loan(reader, samples, n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetLabel(std::string(c.encoding) + (step == 1 ? " 640x480" : " half"));
}

void Cases(benchmark::internal::Benchmark* b) {
  for (int64_t i = 0; i < static_cast<int64_t>(std::size(kCases)); ++i) {
    b->Args({i, 1});
    if (kCases[i].kind == ImageKind::kDepth) b->Args({i, 2});
  }
}

BENCHMARK(BM_Convert)->Apply(Cases);
BENCHMARK(BM_TakeAndConvert)->Apply(Cases);

}  // namespace
BENCHMARK_MAIN();
