// The QoS of every camera topic, on both sides: reliable, volatile, keep the last 5, written as
// XCDR1 (plain CDR, what the ROS 2 middleware reads and writes). Never blocks.
#pragma once

#include <memory>

#include <dds/dds.h>

namespace depthscope::ros2_wire {

inline constexpr int32_t kCameraTopicDepth = 5;  // samples kept per topic (keep last)

struct QosDeleter {
  void operator()(dds_qos_t* qos) const { dds_delete_qos(qos); }
};
using OwnedQos = std::unique_ptr<dds_qos_t, QosDeleter>;

// A new QoS for a camera topic's writer or reader (owned by the caller; DDS copies it at
// dds_create_writer/dds_create_reader, so it may go right after).
OwnedQos CameraTopicQos();

}  // namespace depthscope::ros2_wire
