// The camera's depth and colour frames, as the viewer reads them:
//   for (const depthscope::Frame& frame : depthscope::Camera()) ...
// Uses the camera runtime registered in the configuration store ($DEPTHSCOPE_REGISTRY,
// ~/.config/depthscope/registry.reg, /etc/depthscope/registry.reg), as the viewer does.
//
// Ownership, threads, iteration and errors while reading: camera/frame_sequence.h.
#pragma once

#include <optional>

#include "depthscope/camera/frame_sequence.h"
#include "depthscope/camera/frame_size.h"

namespace depthscope {

// The streams to read, each at a (width, height) a device offers; std::nullopt skips one.
struct CameraOptions {
  std::optional<FrameSize> depth = kViewerDepthSize;
  std::optional<FrameSize> colour = kViewerColourSize;
};

class Camera : public FrameSequence {
 public:
  // One pipeline per stream, with a session of its own, as the viewer drives them; depth is
  // fetched first, then colour. Blocking: reads the configuration store, loads the core library
  // and opens the device. Throws std::invalid_argument when neither stream is asked for or a
  // size is not positive; CameraError with the viewer's diagnostics when there is no runtime
  // (kStatusFailed) or no device offers a stream (kStatusLocateFailed).
  explicit Camera(const CameraOptions& options = {});
};

}  // namespace depthscope
