// libdepthscope_openni2.so's entry points: a provider-kit session over OpenNI2's devices, and
// capture modules over OpenNI2 recordings.
#include <cstdio>
#include <memory>
#include <string>

#include "openni2/cameras.h"
#include "openni2/openni2.h"
#include "openni2/openni_runtime.h"
#include "provider_kit/live_objects.h"
#include "provider_kit/provider_kit.h"

extern "C" int32_t CamSession_Create(depthscope::CamSession** session) {
  using namespace depthscope;
  if (session == nullptr) return kStatusNullArgument;
  std::string error;
  std::shared_ptr<openni2::OpenNiRuntime> runtime = openni2::OpenNiRuntime::Acquire(&error);
  kit::SessionSetup setup;
  if (runtime) {
    // Group 4 is capture; subgroup bit 2 video.
    setup.modules = {{4, 2, 0x6F6E6932u, u"OpenNI2 cameras", true}};
  } else if (openni2::OpenNiRuntime::FailureUntold()) {
    std::fprintf(stderr,
                 "depthscope: OpenNI2 cannot initialise, so no OpenNI2 camera is shown: %s\n",
                 error.c_str());
  }
  setup.tracePrefix = "openni2: ";
  setup.capture = openni2::MakeOpenNiCameras(std::move(runtime));
  *session = kit::MakeSession(std::move(setup));
  return kStatusSuccess;
}

extern "C" int32_t openni2_CreateFileCapture(const char* path, char* error, size_t errorSize,
                                             depthscope::CamCapture** capture) {
  using namespace depthscope;
  if (path == nullptr || error == nullptr || errorSize == 0 || capture == nullptr)
    return kStatusNullArgument;
  std::string reason;
  std::shared_ptr<openni2::OpenNiRuntime> runtime = openni2::OpenNiRuntime::Acquire(&reason);
  std::shared_ptr<kit::CaptureBackend> camera;
  if (runtime) camera = openni2::MakeRecordingCamera(runtime, path, stderr, &reason);
  if (!camera) {
    std::snprintf(error, errorSize, "OpenNI2 cannot play it: %s", reason.c_str());
    return kStatusNothingFurther;
  }
  *capture = kit::MakeCaptureModule(std::move(camera));
  return kStatusSuccess;
}

extern "C" int64_t openni2_LiveObjectCount() {
  return depthscope::kit::LiveObjects();
}
