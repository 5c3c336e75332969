// OpenNI2's devices as the kit asks for them: the devices OpenNI2 lists, or one recording.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "openni2/openni_runtime.h"
#include "provider_kit/provider_kit.h"

namespace depthscope::openni2 {

// The devices OpenNI2 lists now (blocking: asks OpenNI2), each named "VENDOR NAME" as OpenNI2
// gives them, kept current by OpenNI2's device connected and disconnected events (on OpenNI2's
// threads), which the module's CamDeviceChanges tells; with a null runtime, none, fixed.
std::shared_ptr<kit::CaptureBackend> MakeOpenNiCameras(std::shared_ptr<OpenNiRuntime> runtime);

// One device over the recording `path`, named "OpenNI2 recording FILE". Null when OpenNI2
// cannot open it or it holds no depth or colour stream, with the reason in *error. Blocking:
// opens the file.
std::shared_ptr<kit::CaptureBackend> MakeRecordingCamera(std::shared_ptr<OpenNiRuntime> runtime,
                                                         const std::string& path,
                                                         std::FILE* diagnostics,
                                                         std::string* error);

}  // namespace depthscope::openni2
