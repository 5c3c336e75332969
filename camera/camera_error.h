// The one exception the camera library throws for a failure of the camera runtime or of a
// recording: the viewer's diagnostic for the same failure and the runtime status behind it.
#pragma once

#include <stdexcept>
#include <string>

#include "depthscope/runtime/cam_status.h"

namespace depthscope {

class CameraError : public std::runtime_error {
 public:
  CameraError(const std::string& message, CamStatus status)
      : std::runtime_error(message), status(status) {}

  // kStatusFailed: no runtime, or the recording's path cannot be played;
  // kStatusLocateFailed: no device offers a requested stream;
  // kStatusDeviceLost: the device was lost while frames were read.
  CamStatus Status() const { return status; }

 private:
  CamStatus status;
};

}  // namespace depthscope
