// The one DDS participant of this library's subscriptions. DDS opens a domain once per process,
// and the viewer opens a recording once per stream (and once more to check it), so every open
// subscription shares the participant; it goes when the last of them does.
//
// Threads: Acquire runs on the caller's thread (CamSession_OpenRecording's) and blocks while it
// creates the participant (ros2_wire/dds_participant.h); the share is guarded by its own mutex.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ros2_wire/dds_participant.h"

namespace depthscope::ros2 {

class ParticipantShare {
 public:
  // The participant open now, or a new one with our reach (loopback only unless the
  // environment asks for more, ROS_DOMAIN_ID's domain: ros2_wire/dds_reach.h); null with the
  // reason in `error`.
  std::shared_ptr<ros2_wire::DdsParticipant> Acquire(std::string* error);

 private:
  std::mutex mutex_;
  std::weak_ptr<ros2_wire::DdsParticipant> open_;  // guarded by mutex_
};

}  // namespace depthscope::ros2
