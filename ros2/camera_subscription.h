// The DDS readers of one camera published under a namespace: its depth and colour images and
// their camera_info, on the shared participant (participant_share.h), with the camera topics'
// QoS (ros2_wire/ros2_qos.h). Made by Open, which waits a bounded time for the first image of
// each stream, since a stream's profiles are the size its publisher sends.
//
// Ownership: owns its topics and readers (deleted with it, before the participant it holds);
// streams and devices share it by shared_ptr.
// Threads: Open blocks, on the caller's thread, up to the wait it is given. The readers are
// taken from by each stream's worker (stream.h); LatestCalibration reads the camera_info
// readers from any thread and never waits (DDS's own short locks aside).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <dds/dds.h>

#include "ros2/image_message.h"
#include "ros2_wire/dds_participant.h"
#include "runtime/cam_records.h"

namespace depthscope::ros2 {

// How long Open waits for the first image of each stream.
inline constexpr std::chrono::milliseconds kFirstMessageWait{5000};

class CameraSubscription {
 public:
  // The size of a stream's first image that could be shown; 0 x 0 when none came in the wait.
  struct FirstImage {
    uint32_t width = 0;
    uint32_t height = 0;
    bool Seen() const { return width != 0; }
  };

  // Subscribes to the camera under `nameSpace` and waits up to `wait` until both image topics
  // have brought an image that could be shown (messages that could not stay for the stream to
  // report). Null with the reason in `error` (one line) when DDS refuses, when neither stream
  // brought one, or, with `needBoth`, when one of them did not.
  static std::shared_ptr<CameraSubscription> Open(
      std::shared_ptr<ros2_wire::DdsParticipant> participant, const std::string& nameSpace,
      std::chrono::milliseconds wait, bool needBoth, std::string* error);
  ~CameraSubscription();
  CameraSubscription(const CameraSubscription&) = delete;
  CameraSubscription& operator=(const CameraSubscription&) = delete;

  const std::string& Namespace() const { return nameSpace_; }
  const FirstImage& First(ImageKind kind) const { return first_[Index(kind)]; }
  dds_entity_t Participant() const { return participant_->participant(); }
  dds_entity_t ImageReader(ImageKind kind) const { return imageReaders_[Index(kind)]; }

  // The calibration the stream's latest camera_info tells, at `width` x `height`; none before
  // one came (or when it tells nothing usable).
  std::optional<StreamCalibration> LatestCalibration(ImageKind kind, uint32_t width,
                                                     uint32_t height) const;

 private:
  CameraSubscription(std::shared_ptr<ros2_wire::DdsParticipant> participant, std::string nameSpace)
      : participant_(std::move(participant)), nameSpace_(std::move(nameSpace)) {}
  static size_t Index(ImageKind kind) { return kind == ImageKind::kDepth ? 0 : 1; }
  // Creates the topics and readers; false with the reason in `error`.
  bool Subscribe(std::string* error);
  // Looks at the images come since the last look (without taking them); true once `kind` has
  // its first image.
  bool LookForFirst(ImageKind kind);

  const std::shared_ptr<ros2_wire::DdsParticipant> participant_;
  const std::string nameSpace_;
  dds_entity_t topics_[4] = {0, 0, 0, 0};  // depth image, colour image, depth info, colour info
  dds_entity_t imageReaders_[2] = {0, 0};
  dds_entity_t infoReaders_[2] = {0, 0};
  FirstImage first_[2];
  ImageFault firstFault_[2] = {ImageFault::kNone, ImageFault::kNone};  // why one was not taken
};

}  // namespace depthscope::ros2
