/*
 * Subscribes to the image and camera_info topics of one camera and watches the image readers until
 * both have brought a usable frame or a deadline passes. Open drives this: Subscribe creates the
 * readers, LookForFirst peeks at samples and records a size or a fault, and those records decide
 * between handing out the subscription and composing an error. The per-stream arrays share one
 * index, depth 0 and colour 1. LatestCalibration stands apart from the wait and reads camera_info
 * afresh on each call.
 */
#include "ros2/camera_subscription.h"

#include "ros2/image_sample.h"
#include "ros2_wire/ros2_names.h"
#include "ros2_wire/ros2_qos.h"

namespace depthscope::ros2 {

namespace {

using ros2_wire::CameraTopic;

// The order here must match Index() in the header, since the same number selects topic, reader,
// first image and fault.
constexpr CameraTopic kImageTopics[2] = {CameraTopic::kDepthImage, CameraTopic::kColourImage};
constexpr CameraTopic kInfoTopics[2] = {CameraTopic::kDepthInfo, CameraTopic::kColourInfo};
constexpr ImageKind kKinds[2] = {ImageKind::kDepth, ImageKind::kColour};
// Samples looked at in one go: the topics keep no more (ros2_wire/ros2_qos.h).
constexpr size_t kLook = ros2_wire::kCameraTopicDepth;
// Only the samples not looked at yet, so that a waitset on them does not fire again.
constexpr uint32_t kNotRead =
    DDS_NOT_READ_SAMPLE_STATE | DDS_ANY_VIEW_STATE | DDS_ANY_INSTANCE_STATE;

// Whole seconds print as such, anything else in milliseconds: 5000 gives "5 s", 1500 gives "1500
// ms".
std::string Seconds(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

}  // namespace

std::shared_ptr<CameraSubscription> CameraSubscription::Open(
    std::shared_ptr<ros2_wire::DdsParticipant> participant, const std::string& nameSpace,
    std::chrono::milliseconds wait, bool needBoth, std::string* error) {
  // Read before the participant is moved from; the error text at the end still needs it.
  const uint32_t domain = participant->domainId();
  std::shared_ptr<CameraSubscription> camera(
      new CameraSubscription(std::move(participant), nameSpace));
  // On failure the shared_ptr drops the half-built object, whose destructor deletes whatever was
  // created.
  if (!camera->Subscribe(error)) return nullptr;

  const dds_entity_t waitset = dds_create_waitset(camera->Participant());
  dds_entity_t conditions[2] = {0, 0};
  for (size_t i = 0; i < 2; ++i) {
    conditions[i] = dds_create_readcondition(camera->imageReaders_[i], kNotRead);
    dds_waitset_attach(waitset, conditions[i], static_cast<dds_attach_t>(i));
  }
  // An absolute time, so that repeated wake-ups do not lengthen the total wait.
  const dds_time_t deadline = dds_time() + DDS_MSECS(wait.count());
  bool seen[2] = {false, false};
  for (;;) {
    for (size_t i = 0; i < 2; ++i) {
      if (!seen[i]) seen[i] = camera->LookForFirst(kKinds[i]);
    }
    // The wait returns 0 at the deadline and a negative value on a DDS error; either ends the
    // loop.
    if ((seen[0] && seen[1]) || dds_waitset_wait_until(waitset, nullptr, 0, deadline) <= 0) {
      // One more look: an image may have come as the wait ended.
      for (size_t i = 0; i < 2; ++i) {
        if (!seen[i]) seen[i] = camera->LookForFirst(kKinds[i]);
      }
      break;
    }
  }
  dds_delete(waitset);
  for (dds_entity_t condition : conditions) dds_delete(condition);

  if (seen[0] && seen[1]) return camera;
  // One stream suffices here; the other keeps its 0 x 0 first image, by which the device leaves it
  // out.
  if (!needBoth && (seen[0] || seen[1])) return camera;
  std::string missing;
  for (size_t i = 0; i < 2; ++i) {
    if (seen[i]) continue;
    if (!missing.empty()) missing += " nor on ";
    missing += ros2_wire::DdsTopicName(nameSpace, kImageTopics[i]);
    if (camera->firstFault_[i] != ImageFault::kNone) {
      missing +=
          std::string(" (only messages with ") + ImageFaultText(camera->firstFault_[i]) + ")";
    }
  }
  *error = "no image that could be shown on " + missing + " within " + Seconds(wait) +
           " on DDS domain " + std::to_string(domain) +
           " (is the camera published there, on this machine? ROS_DOMAIN_ID chooses the domain)";
  return nullptr;
}

// Stops at the first refusal. A failed create leaves its negative code in the member, which the
// destructor's "> 0" tests pass over.
bool CameraSubscription::Subscribe(std::string* error) {
  const ros2_wire::OwnedQos qos = ros2_wire::CameraTopicQos();
  const dds_topic_descriptor_t* descriptors[4] = {
      &sensor_msgs_msg_dds__Image__desc, &sensor_msgs_msg_dds__Image__desc,
      &sensor_msgs_msg_dds__CameraInfo__desc, &sensor_msgs_msg_dds__CameraInfo__desc};
  const CameraTopic topics[4] = {kImageTopics[0], kImageTopics[1], kInfoTopics[0], kInfoTopics[1]};
  for (size_t i = 0; i < 4; ++i) {
    const std::string name = ros2_wire::DdsTopicName(nameSpace_, topics[i]);
    topics_[i] = dds_create_topic(Participant(), descriptors[i], name.c_str(), qos.get(), nullptr);
    if (topics_[i] < 0) {
      *error = "cannot subscribe to " + name + ": " + dds_strretcode(topics_[i]);
      return false;
    }
    // Topics 0 and 1 are images, 2 and 3 infos, so i = 3 lands in infoReaders_[1], colour.
    dds_entity_t& reader = i < 2 ? imageReaders_[i] : infoReaders_[i - 2];
    reader = dds_create_reader(Participant(), topics_[i], qos.get(), nullptr);
    if (reader < 0) {
      *error = "cannot subscribe to " + name + ": " + dds_strretcode(reader);
      return false;
    }
  }
  return true;
}

bool CameraSubscription::LookForFirst(ImageKind kind) {
  const size_t index = Index(kind);
  // Null sample pointers ask DDS to lend its own buffers instead of filling ours, so a successful
  // read must be paired with dds_return_loan.
  void* samples[kLook] = {};
  dds_sample_info_t infos[kLook];
  const dds_return_t n =
      dds_read_mask(imageReaders_[index], samples, infos, kLook, kLook, kNotRead);
  if (n <= 0) return false;
  for (dds_return_t i = 0; i < n && !first_[index].Seen(); ++i) {
    // Such a sample only tells of a change in the instance's state and has no image to look at.
    if (!infos[i].valid_data) continue;
    const ImageView image = ViewOfImage(*static_cast<sensor_msgs_msg_dds__Image_*>(samples[i]));
    Encoding encoding{};
    // An expected size of 0 x 0 accepts whatever size comes, as this image is the one that sets
    // it. A passed check also means a non-zero width, which Seen() relies on.
    const ImageFault fault = CheckImage(kind, image, 0, 0, &encoding);
    if (fault == ImageFault::kNone) {
      first_[index] = FirstImage{image.width, image.height};
    } else {
      // Overwritten by each refused image, so the error names the fault of the last one looked at.
      firstFault_[index] = fault;
    }
  }
  dds_return_loan(imageReaders_[index], samples, n);
  return first_[index].Seen();
}

std::optional<StreamCalibration> CameraSubscription::LatestCalibration(ImageKind kind,
                                                                       uint32_t width,
                                                                       uint32_t height) const {
  const dds_entity_t reader = infoReaders_[Index(kind)];
  void* samples[kLook] = {};
  dds_sample_info_t infos[kLook];
  // No state mask: samples read by an earlier call are returned again, so repeated calls keep
  // finding the calibration.
  const dds_return_t n = dds_read(reader, samples, infos, kLook, kLook);
  if (n <= 0) return std::nullopt;
  std::optional<StreamCalibration> latest;
  // Walks from the last sample back, for n = 3 through 2, 1, 0. A message that yields no
  // calibration is passed over for the one before it.
  for (dds_return_t i = n; i-- > 0 && !latest;) {
    if (!infos[i].valid_data) continue;
    latest =
        CalibrationOfInfo(ViewOfInfo(*static_cast<sensor_msgs_msg_dds__CameraInfo_*>(samples[i])),
                          kind == ImageKind::kDepth, width, height);
  }
  dds_return_loan(reader, samples, n);
  return latest;
}

// The body runs before the members are destroyed, so participant_ still holds the participant
// while its entities are deleted. Handles of 0 were not created.
CameraSubscription::~CameraSubscription() {
  // Readers before their topics: DDS refuses to delete a topic still read.
  for (dds_entity_t reader : imageReaders_) {
    if (reader > 0) dds_delete(reader);
  }
  for (dds_entity_t reader : infoReaders_) {
    if (reader > 0) dds_delete(reader);
  }
  for (dds_entity_t topic : topics_) {
    if (topic > 0) dds_delete(topic);
  }
}

}  // namespace depthscope::ros2
