// libdepthscope_v4l2.so's entry points: a provider-kit session over the V4L2 cameras.
#include <cstdio>

#include "provider_kit/entry_points.h"
#include "v4l2/devices.h"
#include "v4l2/node_tree.h"
#include "v4l2/v4l2.h"

namespace depthscope::v4l2 {
namespace {

kit::SessionSetup V4l2Session() {
  const std::string root = TreeRoot();
  std::vector<Camera> cameras = FindCameras(root, stderr);
  kit::SessionSetup setup;
  // Listed only with a camera, so that a machine without one lists what it did before; a
  // camera plugged in later is then seen by the sessions made after it.
  if (!cameras.empty()) {
    setup.modules = {
        {kModuleGroupCapture, kSubgroupVideo, kit::ModuleId("v4l2"), u"V4L2 cameras", true}};
  }
  setup.tracePrefix = "v4l2: ";
  setup.capture = MakeCameras(std::move(cameras), root, stderr);
  return setup;
}

}  // namespace
}  // namespace depthscope::v4l2

DEPTHSCOPE_KIT_ENTRY_POINTS(v4l2, depthscope::v4l2::V4l2Session)
