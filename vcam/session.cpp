// libvcam.so's entry points: a provider-kit session over the virtual cameras.
#include <memory>

#include "provider_kit/live_objects.h"
#include "provider_kit/provider_kit.h"
#include "vcam/camera.h"
#include "vcam/settings.h"
#include "vcam/vcam.h"

extern "C" int32_t CamSession_Create(depthscope::CamSession** session) {
  using namespace depthscope;
  if (session == nullptr) return kStatusNullArgument;
  auto settings = std::make_shared<const vcam::Settings>(vcam::ReadSettingsFromEnvironment());
  kit::SessionSetup setup;
  // Group 4 is capture; subgroup bit 2 video, bit 1 audio. The processing entry has no module
  // behind it: it is there so that a template selects.
  setup.modules = {
      {4, 2, 0x7663616Du, u"depthscope virtual capture", true},
      {1, 1, 0x76707263u, u"depthscope virtual processing", false},
  };
  setup.tracePrefix = "vcam: ";
  setup.traceEnabled = settings->trace;
  setup.capture = vcam::MakeVirtualCameras(std::move(settings));
  *session = kit::MakeSession(std::move(setup));
  return kStatusSuccess;
}

extern "C" int64_t vcam_LiveObjectCount() {
  return depthscope::kit::LiveObjects();
}
