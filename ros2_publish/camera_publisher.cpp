/*
 * Turns captured frames into ROS 2 messages and writes them to DDS. Settings are checked first,
 * Open then creates the participant and its writers, and SetCalibrations should come before the
 * frames whose camera_info and points depend on it. PublishDepth and PublishColour convert into
 * member buffers, aim the messages at them and write from there, so the buffers are reused and
 * calls must not overlap. Colour reaches the point cloud through `pointPacking`, which keeps a
 * colour frame for later depth frames.
 */
#include "ros2_publish/camera_publisher.h"

#include <thread>

#include "ros2_wire/ros2_names.h"
#include "ros2_wire/ros2_qos.h"

namespace depthscope::ros2_publish {

using ros2_wire::CameraTopic;

namespace {

// The names must match the bytes the Publish methods describe: 2 a pixel for 16UC1 and 3 for rgb8,
// as in their `step`.
constexpr const char* kDepthEncoding = "16UC1";
constexpr const char* kColourEncoding = "rgb8";
constexpr const char* kPointFieldNames[4] = {"x", "y", "z", "rgb"};

// The sequence only borrows the vector's memory: `_release` false keeps DDS from freeing it, and
// the vector must not be resized before the write.
template <typename Sequence, typename T>
void PointAt(Sequence* sequence, std::vector<T>& buffer) {
  sequence->_buffer = buffer.data();
  sequence->_length = sequence->_maximum = static_cast<uint32_t>(buffer.size());
  sequence->_release = false;
}

}  // namespace

std::optional<PublishSettings> MakePublishSettings(const std::string& ns, bool points,
                                                   const std::string& interface,
                                                   const ros2_wire::ReachEnvironment& environment,
                                                   std::string* error) {
  if (const auto problem = ros2_wire::NamespaceProblem(ns)) {
    *error = "--publish: " + *problem;
    return std::nullopt;
  }
  if (!interface.empty()) {
    if (const auto problem = ros2_wire::InterfaceProblem(interface)) {
      *error = "--publish-on: " + *problem;
      return std::nullopt;
    }
  }
  std::string reachError;
  auto participant = ros2_wire::MakeParticipantSettings({interface}, environment, &reachError);
  if (!participant) {
    *error = reachError;
    return std::nullopt;
  }
  return PublishSettings{std::string(ros2_wire::NamespaceOf(ns)), points, std::move(*participant)};
}

std::unique_ptr<CameraPublisher> CameraPublisher::Open(const PublishSettings& settings,
                                                       std::string* error) {
  auto participant = ros2_wire::DdsParticipant::Open(settings.participant, error);
  if (!participant) return nullptr;
  std::unique_ptr<CameraPublisher> publisher(new CameraPublisher(settings, std::move(participant)));
  // On failure the half-built publisher is destroyed, and its participant takes along whatever
  // topics and writers were already made.
  if (!publisher->MakeWriters(error)) return nullptr;
  return publisher;
}

CameraPublisher::CameraPublisher(const PublishSettings& settings,
                                 std::unique_ptr<ros2_wire::DdsParticipant> participant)
    : ns(settings.ns),
      points(settings.points),
      depthFrameId(ros2_wire::DepthFrameId(settings.ns)),
      colourFrameId(ros2_wire::ColourFrameId(settings.ns)),
      participant(std::move(participant)) {
  // Four 4-byte floats: offsets 0, 4, 8 and 12. The names are literals behind a const_cast, so
  // nothing may write to or free them.
  for (int i = 0; i < 4; ++i) {
    pointFields[i].name = const_cast<char*>(kPointFieldNames[i]);
    pointFields[i].offset = static_cast<uint32_t>(4 * i);
    pointFields[i].datatype = kPointFieldFloat32;
    pointFields[i].count = 1;
  }
}

// The participant's deletion deletes its topics and writers.
CameraPublisher::~CameraPublisher() = default;

bool CameraPublisher::MakeWriters(std::string* error) {
  const ros2_wire::OwnedQos qos = ros2_wire::CameraTopicQos();
  const auto make = [&](CameraTopic topic, const dds_topic_descriptor_t* descriptor,
                        dds_entity_t* writer) {
    const std::string name = ros2_wire::DdsTopicName(ns, topic);
    // The topic handle is not kept, as the participant owns it. A negative topic result goes into
    // `*writer`, so one check covers both failures.
    const dds_entity_t t =
        dds_create_topic(participant->participant(), descriptor, name.c_str(), qos.get(), nullptr);
    *writer = t < 0 ? t : dds_create_writer(participant->participant(), t, qos.get(), nullptr);
    if (*writer < 0) {
      *error = "cannot publish " + name + ": " + dds_strretcode(*writer);
      return false;
    }
    return true;
  };
  // The chain stops at the first failure, leaving its reason in `error`. Without `points` the last
  // writer stays 0, which WaitForReaders skips.
  return make(CameraTopic::kDepthImage, &sensor_msgs_msg_dds__Image__desc, &depthImageWriter) &&
         make(CameraTopic::kColourImage, &sensor_msgs_msg_dds__Image__desc, &colourImageWriter) &&
         make(CameraTopic::kDepthInfo, &sensor_msgs_msg_dds__CameraInfo__desc, &depthInfoWriter) &&
         make(CameraTopic::kColourInfo, &sensor_msgs_msg_dds__CameraInfo__desc,
              &colourInfoWriter) &&
         (!points ||
          make(CameraTopic::kDepthPoints, &sensor_msgs_msg_dds__PointCloud2__desc, &pointsWriter));
}

void CameraPublisher::SetCalibrations(const std::optional<StreamCalibration>& depth,
                                      const std::optional<StreamCalibration>& colour, float unit) {
  depthCalibration = depth;
  colourCalibration = colour;
  metresPerUnit = unit;
}

void CameraPublisher::Write(dds_entity_t writer, const void* sample) {
  if (dds_write(writer, sample) != DDS_RETCODE_OK) ++writeFailures;
}

void CameraPublisher::PublishDepth(const DepthFrame& depth) {
  if (depth.samples == nullptr || depth.width == 0 || depth.height == 0) return;
  // The depth calibration's unit wins over the one given: it is the unit of these samples.
  const float unit = depthCalibration && depthCalibration->metresPerUnit > 0
                         ? depthCalibration->metresPerUnit
                         : metresPerUnit;
  // One header serves the image, its camera_info and the cloud, so subscribers can pair them by
  // equal stamps.
  const CaptureTime taken{rosTime.WallMicroseconds(depth.time), kClockWall, 0};
  std_msgs_msg_dds__Header_ header{StampOf(taken), const_cast<char*>(depthFrameId.c_str())};

  DepthAsMillimetres(depth, unit, &depthBytes);
  sensor_msgs_msg_dds__Image_ image{};
  image.header = header;
  image.height = depth.height;
  image.width = depth.width;
  image.encoding = const_cast<char*>(kDepthEncoding);
  image.is_bigendian = 0;
  image.step = depth.width * 2;
  // Aimed only after DepthAsMillimetres has filled the buffer, since a resize could move it.
  PointAt(&image.data, depthBytes);
  Write(depthImageWriter, &image);

  // Without a calibration the image alone goes out, even when points were asked for.
  if (!depthCalibration) return;
  sensor_msgs_msg_dds__CameraInfo_ info{};
  info.header = header;
  FillCameraInfo(*depthCalibration, depth.width, depth.height, &depthD, &info);
  Write(depthInfoWriter, &info);

  if (!points) return;
  // Points in metres: the samples' own unit, millimetres when none is known.
  const uint32_t count = pointPacking.Pack(depth, *depthCalibration, unit > 0 ? unit : 0.001f,
                                           colourCalibration, &pointBytes);
  sensor_msgs_msg_dds__PointCloud2_ cloud{};
  cloud.header = header;
  // Left-out samples break the pixel grid, so the cloud is one row of `count` points; with a count
  // of 1000, `row_step` is 1000 times kPointStep, the whole data.
  cloud.height = 1;
  cloud.width = count;
  cloud.fields._buffer = pointFields;
  cloud.fields._length = cloud.fields._maximum = 4;
  cloud.fields._release = false;
  cloud.is_bigendian = false;
  cloud.point_step = kPointStep;
  cloud.row_step = kPointStep * count;
  PointAt(&cloud.data, pointBytes);
  cloud.is_dense = true;  // samples without a reading are left out
  Write(pointsWriter, &cloud);
}

void CameraPublisher::PublishColour(const ColourFrame& colour) {
  if (colour.pixels == nullptr || colour.width == 0 || colour.height == 0) return;
  // Kept before anything else because a later depth frame's Pack uses it: to colour a cloud,
  // publish the colour frame before its depth frame.
  if (points) pointPacking.KeepColour(colour);
  const CaptureTime taken{rosTime.WallMicroseconds(colour.time), kClockWall, 0};
  std_msgs_msg_dds__Header_ header{StampOf(taken), const_cast<char*>(colourFrameId.c_str())};

  ColourAsRgb8(colour, &colourBytes);
  sensor_msgs_msg_dds__Image_ image{};
  image.header = header;
  image.height = colour.height;
  image.width = colour.width;
  image.encoding = const_cast<char*>(kColourEncoding);
  image.is_bigendian = 0;
  // Rows are packed without padding: 640 pixels give a step of 1920 bytes.
  image.step = colour.width * 3;
  PointAt(&image.data, colourBytes);
  Write(colourImageWriter, &image);

  if (!colourCalibration) return;
  sensor_msgs_msg_dds__CameraInfo_ info{};
  info.header = header;
  FillCameraInfo(*colourCalibration, colour.width, colour.height, &colourD, &info);
  Write(colourInfoWriter, &info);
}

// The matches are tested before the deadline, so a zero timeout still gets one look. Each pass
// counts afresh: a reader that leaves before the others arrive makes the wait go on.
bool CameraPublisher::WaitForReaders(uint32_t readers, std::chrono::milliseconds timeout,
                                     const std::function<bool()>& stop) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  const dds_entity_t writers[] = {depthImageWriter, colourImageWriter, depthInfoWriter,
                                  colourInfoWriter, pointsWriter};
  while (true) {
    bool all = true;
    for (dds_entity_t writer : writers) {
      if (writer == 0) continue;
      dds_publication_matched_status_t status;
      // A status that cannot be read counts as not matched, which keeps the wait going until
      // `stop` or the deadline.
      if (dds_get_publication_matched_status(writer, &status) != DDS_RETCODE_OK ||
          status.current_count < readers) {
        all = false;
      }
    }
    if (all) return true;
    if ((stop && stop()) || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace depthscope::ros2_publish
