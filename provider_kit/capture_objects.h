// The capture module, device and stream objects the kit makes over a back end.
#pragma once

#include <memory>

#include "provider_kit/provider_kit.h"
#include "provider_kit/read_record.h"

namespace depthscope::kit {

// A capture module (one reference) whose reads complete through `signal`.
CamCapture* MakeCaptureModule(std::shared_ptr<CaptureBackend> backend,
                              std::shared_ptr<CompletionSignal> signal);

}  // namespace depthscope::kit
