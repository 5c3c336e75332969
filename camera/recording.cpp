#include "camera/recording.h"

#include <cstdio>
#include <stdexcept>

#include "camera/camera_error.h"
#include "camera/frame_stream.h"
#include "capture/recording_opener.h"
#include "pipeline/session_failure.h"
#include "runtime/cam_status.h"
#include "runtime/runtime_ref.h"
#include "runtime/session_bootstrap.h"

namespace depthscope {

namespace {

std::optional<FrameSize> Checked(const std::optional<FrameSize>& size, const char* name) {
  if (size && (size->width < 0 || size->height < 0)) {
    throw std::invalid_argument(std::string(name) + " needs a width and height of 0 or more");
  }
  return size;
}

std::unique_ptr<FrameStream> OpenRecording(const std::string& path,
                                           const RecordingOptions& options) {
  if (!options.depth && !options.colour)
    throw std::invalid_argument("ask for depth, colour or both");
  const std::optional<FrameSize> depth = Checked(options.depth, "depth");
  const std::optional<FrameSize> colour = Checked(options.colour, "colour");
  // Asked of the registered runtime (the dispatcher answers), so that a program far from the
  // installed core finds its back ends; without one, of the core beside the code. An empty
  // path would open the camera: it is refused as a missing one is.
  RuntimeRef<CamSession> session;
  BootstrapSession(session.put());
  if (const std::optional<std::string> problem = RecordingProblem(session.get(), path, 0, stderr)) {
    throw CameraError(DescribeRefusedTarget(false, path, *problem), kStatusFailed);
  }
  auto stream = std::make_unique<FrameStream>(path, depth, colour);
  stream->SetRealtime(options.realtime);
  return stream;
}

}  // namespace

Recording::Recording(const std::string& path, const RecordingOptions& options)
    : FrameSequence(OpenRecording(path, options)) {}

}  // namespace depthscope
