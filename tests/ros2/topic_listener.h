// The subscribing end the publishing tests and benchmarks read with: readers of a camera's five
// topics (the wire's own IDL, QoS and names, but keeping every sample until taken), copying
// every sample out as it is taken.
//
// Threads: one at a time; Cyclone receives on its own threads, seen only through Take.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ros2_wire/dds_participant.h"

namespace depthscope::test {

struct ReceivedImage {
  int32_t sec = 0;
  uint32_t nanosec = 0;
  std::string frameId;
  uint32_t height = 0;
  uint32_t width = 0;
  std::string encoding;
  uint8_t isBigendian = 0;
  uint32_t step = 0;
  std::vector<uint8_t> data;
};

struct ReceivedInfo {
  int32_t sec = 0;
  uint32_t nanosec = 0;
  std::string frameId;
  uint32_t height = 0;
  uint32_t width = 0;
  std::string distortionModel;
  std::vector<double> d;
  double k[9]{};
  double r[9]{};
  double p[12]{};
};

struct ReceivedField {
  std::string name;
  uint32_t offset = 0;
  uint8_t datatype = 0;
  uint32_t count = 0;
};

struct ReceivedCloud {
  int32_t sec = 0;
  uint32_t nanosec = 0;
  std::string frameId;
  uint32_t height = 0;
  uint32_t width = 0;
  std::vector<ReceivedField> fields;
  bool isBigendian = false;
  uint32_t pointStep = 0;
  uint32_t rowStep = 0;
  bool isDense = false;
  std::vector<uint8_t> data;
};

struct Received {
  std::vector<ReceivedImage> depth;
  std::vector<ReceivedImage> colour;
  std::vector<ReceivedInfo> depthInfo;
  std::vector<ReceivedInfo> colourInfo;
  std::vector<ReceivedCloud> points;
};

class TopicListener {
 public:
  // Readers of namespace `ns`'s topics on `participant` (borrowed, must outlive the listener).
  TopicListener(const ros2_wire::DdsParticipant& participant, const std::string& ns)
      : TopicListener(participant.participant(), ns) {}
  TopicListener(dds_entity_t participant, const std::string& ns);
  ~TopicListener();
  TopicListener(const TopicListener&) = delete;
  TopicListener& operator=(const TopicListener&) = delete;

  // Takes whatever has arrived into `received`.
  void Take(Received* received);
  // Blocking: waits up to `timeout` for data on any topic.
  void Wait(std::chrono::milliseconds timeout);
  // Writers matched on the depth image topic now.
  uint32_t MatchedWriters();

 private:
  dds_entity_t depthReader = 0;
  dds_entity_t colourReader = 0;
  dds_entity_t depthInfoReader = 0;
  dds_entity_t colourInfoReader = 0;
  dds_entity_t pointsReader = 0;
  dds_entity_t waitset = 0;
};

}  // namespace depthscope::test
