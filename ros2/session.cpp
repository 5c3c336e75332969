// libdepthscope_ros2.so's entry points: a provider-kit session that lists no module, since the
// cameras it shows are opened by their address ("ros2:NAMESPACE") through
// CamSession_OpenRecording.
#include "ros2/ros2.h"

#include <cstdio>
#include <memory>
#include <string>

#include "provider_kit/entry_points.h"
#include "ros2/camera_subscription.h"
#include "ros2/devices.h"
#include "ros2/participant_share.h"
#include "ros2/ros2_address.h"

namespace depthscope::ros2 {
namespace {

// The participant every open camera of this library shares while any is open (DDS opens a
// domain once per process); the library is never unloaded (runtime/dynamic_library.h).
ParticipantShare& Participants() {
  static ParticipantShare share;
  return share;
}

CamStatus Refuse(const std::string& reason, char* problem, size_t problemSize) {
  std::snprintf(problem, problemSize, "%s", reason.c_str());
  return kStatusFailed;
}

// No module: cameras, opened through CamSession_OpenRecording, are its only devices.
kit::SessionSetup Ros2Session() {
  kit::SessionSetup setup;
  setup.tracePrefix = "ros2: ";
  return setup;
}

}  // namespace
}  // namespace depthscope::ros2

extern "C" int32_t CamSession_OpenRecording(const char* path, uint32_t flags,
                                            std::FILE* diagnostics, char* problem,
                                            size_t problemSize, depthscope::CamCapture** out) {
  using namespace depthscope;
  const bool checkOnly = (flags & kRecordingCheckOnly) != 0;
  if (path == nullptr || problem == nullptr || problemSize == 0 || (!checkOnly && out == nullptr))
    return kStatusNullArgument;
  problem[0] = '\0';
  const ros2::Address address = ros2::ParseAddress(path);
  if (!address.claimed) return kStatusUnsupported;
  if (address.problem) return ros2::Refuse(*address.problem, problem, problemSize);
  if (diagnostics == nullptr) diagnostics = stderr;
  std::string error;
  std::shared_ptr<ros2_wire::DdsParticipant> participant = ros2::Participants().Acquire(&error);
  if (!participant) return ros2::Refuse(error, problem, problemSize);
  std::shared_ptr<ros2::CameraSubscription> camera = ros2::CameraSubscription::Open(
      std::move(participant), address.nameSpace, ros2::kFirstMessageWait,
      (flags & kRecordingDepthAndColour) != 0, &error);
  if (!camera) return ros2::Refuse(error, problem, problemSize);
  if (checkOnly) return kStatusSuccess;
  *out = kit::MakeCaptureModule(ros2::MakePublishedCamera(std::move(camera), diagnostics));
  return kStatusSuccess;
}

DEPTHSCOPE_KIT_ENTRY_POINTS(ros2, depthscope::ros2::Ros2Session)
