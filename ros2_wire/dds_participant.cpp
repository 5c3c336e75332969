/*
 * Opens a DDS domain with explicit settings, then a participant inside it, and ties both lifetimes
 * to one object.
 */
#include "ros2_wire/dds_participant.h"

namespace depthscope::ros2_wire {

std::unique_ptr<DdsParticipant> DdsParticipant::Open(const ParticipantSettings& settings,
                                                     std::string* error) {
  const std::string prefix = "cannot start DDS on domain " + std::to_string(settings.domainId);
  // The domain is created first because a participant made on an unopened domain would start it
  // implicitly, without settings.config.
  const dds_entity_t domain = dds_create_domain(settings.domainId, settings.config.c_str());
  if (domain < 0) {
    *error = prefix + ": " +
             (domain == DDS_RETCODE_PRECONDITION_NOT_MET
                  ? std::string("the domain is open in this process already")
                  : std::string(dds_strretcode(domain)) +
                        " (see the DDS settings: CYCLONEDDS_URI, --publish-on)");
    return nullptr;
  }
  const dds_entity_t participant = dds_create_participant(settings.domainId, nullptr, nullptr);
  if (participant < 0) {
    // No object owns the domain yet, so it is deleted here; left open, it would make the next Open
    // of this id fail.
    dds_delete(domain);
    *error = prefix + ": " + dds_strretcode(participant);
    return nullptr;
  }
  return std::unique_ptr<DdsParticipant>(
      new DdsParticipant(domain, participant, settings.domainId));
}

DdsParticipant::~DdsParticipant() {
  dds_delete(participant_);
  dds_delete(domain_);
}

}  // namespace depthscope::ros2_wire
