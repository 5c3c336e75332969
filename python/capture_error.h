// A failure the Python module raises as depthscope.Error: the viewer's diagnostic line for
// the same failure and the runtime status it stands for.
#pragma once

#include <stdexcept>
#include <string>

#include "runtime/cam_status.h"

namespace depthscope::python {

class CaptureError : public std::runtime_error {
 public:
  CaptureError(const std::string& message, CamStatus status)
      : std::runtime_error(message), status(status) {}

  // kStatusFailed when no runtime or no file could be opened; kStatusLocateFailed when no
  // device offers a requested stream.
  const CamStatus status;
};

}  // namespace depthscope::python
