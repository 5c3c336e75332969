// A DDS domain of this process and one participant in it, created with our settings
// (dds_reach.h) and deleted together. Owns both entities: the readers, writers and topics made on
// participant() are deleted with it.
//
// Threads: Open and the destructor run on the caller's thread; Cyclone runs its own threads
// (receive, transmit, discovery) for the domain's life, and calls no code of ours on them
// unless a caller sets listeners. Blocking: Open binds the sockets and starts those threads
// (quick, but it does system calls); the destructor joins them.
#pragma once

#include <memory>
#include <string>

#include <dds/dds.h>

#include "ros2_wire/dds_reach.h"

namespace depthscope::ros2_wire {

class DdsParticipant {
 public:
  // A participant on settings.domainId with settings.config, or null with the reason in
  // `error` ("cannot start DDS on domain 7: ..."). One domain id is opened once per process:
  // a second Open of the same id fails (make more readers and writers on the first).
  static std::unique_ptr<DdsParticipant> Open(const ParticipantSettings& settings,
                                              std::string* error);
  ~DdsParticipant();
  DdsParticipant(const DdsParticipant&) = delete;
  DdsParticipant& operator=(const DdsParticipant&) = delete;

  dds_entity_t participant() const { return participant_; }
  uint32_t domainId() const { return domainId_; }

 private:
  DdsParticipant(dds_entity_t domain, dds_entity_t participant, uint32_t domainId)
      : domain_(domain), participant_(participant), domainId_(domainId) {}

  dds_entity_t domain_;
  dds_entity_t participant_;
  uint32_t domainId_;
};

}  // namespace depthscope::ros2_wire
