// libdepthscope_freenect.so's entry points: a provider-kit session over the Kinects.
#include <memory>

#include "freenect/freenect.h"
#include "freenect/kinect_context.h"
#include "freenect/kinect_devices.h"
#include "provider_kit/live_objects.h"
#include "provider_kit/provider_kit.h"

extern "C" int32_t CamSession_Create(depthscope::CamSession** session) {
  using namespace depthscope;
  if (session == nullptr) return kStatusNullArgument;
  kit::SessionSetup setup;
  // Group 4 is capture; subgroup bit 2 video.
  setup.modules = {{4, 2, 0x6B6E6374u, u"depthscope Kinect capture (libfreenect)", true}};
  setup.tracePrefix = "freenect: ";
  setup.capture = kinect::MakeKinects(kinect::KinectContext::Shared());
  *session = kit::MakeSession(std::move(setup));
  return kStatusSuccess;
}

extern "C" int64_t freenect_LiveObjectCount() {
  return depthscope::kit::LiveObjects();
}
