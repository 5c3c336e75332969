// A camera published as ROS 2 topics (ros2_wire/ros2_names.h) under a namespace: depth as 16UC1
// millimetres, colour as rgb8, each image with its camera_info (when its calibration is known)
// under the same stamp, and with `points` the depth frame's PointCloud2. The viewer and the
// Python module hand it their frames; it knows nothing of where they come from.
//
// Ownership: the DDS participant, its writers and every buffer a message points at (kept from
// frame to frame: nothing is allocated per frame but what DDS allocates to send).
//
// Threads: one thread at a time (the caller's); Cyclone sends from its own threads. Blocking:
// Open (starts DDS), WaitForReaders (as long as asked), the destructor (stops DDS); a Publish
// call waits at most the QoS's 100 ms when a reliable reader lags (ros2_wire/ros2_qos.h).
// Statuses: a write DDS refuses is counted (WriteFailures), never thrown or logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ros2_publish/point_cloud_packing.h"
#include "ros2_publish/ros2_frames.h"
#include "ros2_publish/ros_time.h"
#include "ros2_wire/dds_participant.h"
#include "ros2_wire/dds_reach.h"
#include "runtime/cam_records.h"

namespace depthscope::ros2_publish {

// What to publish and where: checked before anything opens (MakePublishSettings).
struct PublishSettings {
  std::string ns;  // without a leading slash
  bool points = false;
  ros2_wire::ParticipantSettings participant;
};

// The settings for --publish NAMESPACE [--publish-points] [--publish-on INTERFACE] under
// `environment`, or nothing with the one-line reason in `error`, worded for after the program's
// name ("--publish: ...", "--publish-on: ...", "ROS_DOMAIN_ID ..."). Asks the kernel whether the
// interface exists; never blocks.
std::optional<PublishSettings> MakePublishSettings(const std::string& ns, bool points,
                                                   const std::string& interface,
                                                   const ros2_wire::ReachEnvironment& environment,
                                                   std::string* error);

class CameraPublisher {
 public:
  // A publisher with its participant and writers, or null with the reason in `error`.
  // Blocking: starts DDS.
  static std::unique_ptr<CameraPublisher> Open(const PublishSettings& settings, std::string* error);
  ~CameraPublisher();
  CameraPublisher(const CameraPublisher&) = delete;
  CameraPublisher& operator=(const CameraPublisher&) = delete;

  // The calibrations the camera_info and the points are made from (none: no camera_info for the
  // stream, no points), and depth's unit (metres per sample; 0: millimetres). Sizes may differ
  // from the frames': they are scaled to them.
  void SetCalibrations(const std::optional<StreamCalibration>& depth,
                       const std::optional<StreamCalibration>& colour, float metresPerUnit);

  // Publishes a depth frame (image, camera_info, points) or a colour frame (image, camera_info)
  // stamped with its capture time as ROS time (ros_time.h). A frame without pixels is skipped.
  void PublishDepth(const DepthFrame& depth);
  void PublishColour(const ColourFrame& colour);

  // Blocking: waits until every writer has `readers` matched readers, polling every 10 ms, or
  // until `stop` says so or `timeout` passes; whether they came.
  bool WaitForReaders(uint32_t readers, std::chrono::milliseconds timeout,
                      const std::function<bool()>& stop);

  uint64_t WriteFailures() const { return writeFailures; }
  const std::string& Namespace() const { return ns; }

 private:
  CameraPublisher(const PublishSettings& settings,
                  std::unique_ptr<ros2_wire::DdsParticipant> participant);
  bool MakeWriters(std::string* error);
  void Write(dds_entity_t writer, const void* sample);

  const std::string ns;
  const bool points;
  const std::string depthFrameId;
  const std::string colourFrameId;
  std::unique_ptr<ros2_wire::DdsParticipant> participant;
  dds_entity_t depthImageWriter = 0;
  dds_entity_t colourImageWriter = 0;
  dds_entity_t depthInfoWriter = 0;
  dds_entity_t colourInfoWriter = 0;
  dds_entity_t pointsWriter = 0;  // 0 without points

  RosTime rosTime;
  std::optional<StreamCalibration> depthCalibration;
  std::optional<StreamCalibration> colourCalibration;
  float metresPerUnit = 0;

  // The buffers messages point at, kept between frames.
  std::vector<uint8_t> depthBytes;
  std::vector<uint8_t> colourBytes;
  std::vector<uint8_t> pointBytes;
  std::vector<double> depthD;
  std::vector<double> colourD;
  PointCloudPacking pointPacking;
  sensor_msgs_msg_dds__PointField_ pointFields[4];
  uint64_t writeFailures = 0;
};

}  // namespace depthscope::ros2_publish
