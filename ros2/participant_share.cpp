/*
 * Reuses the live participant or opens one from the process environment, remembering it weakly so
 * that the share itself keeps none alive.
 */
#include "ros2/participant_share.h"

#include "ros2_wire/dds_reach.h"

namespace depthscope::ros2 {

std::shared_ptr<ros2_wire::DdsParticipant> ParticipantShare::Acquire(std::string* error) {
  // Held through Open too, so two racing callers cannot both create one.
  std::lock_guard lock(mutex_);
  if (std::shared_ptr<ros2_wire::DdsParticipant> open = open_.lock()) return open;
  const std::optional<ros2_wire::ParticipantSettings> settings = ros2_wire::MakeParticipantSettings(
      ros2_wire::ReachRequest{}, ros2_wire::ReachEnvironment::FromProcess(), error);
  if (!settings) return nullptr;
  std::shared_ptr<ros2_wire::DdsParticipant> made =
      ros2_wire::DdsParticipant::Open(*settings, error);
  open_ = made;
  return made;
}

}  // namespace depthscope::ros2
