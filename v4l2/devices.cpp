#include "v4l2/devices.h"

#include "runtime/utf.h"
#include "v4l2/node_controls.h"
#include "v4l2/stream.h"

namespace depthscope::v4l2 {

namespace {

class V4l2Device final : public kit::DeviceBackend {
 public:
  // Blocking: asks the camera's nodes for their controls.
  explicit V4l2Device(Camera camera)
      : camera_(std::move(camera)), controls_(ControlsOfNodes(camera_.nodes)) {}

  std::vector<std::vector<kit::StreamProfile>> Streams() const override {
    std::vector<std::vector<kit::StreamProfile>> out;
    for (const CaptureNode& node : camera_.nodes) out.push_back(node.modes.profiles);
    return out;
  }
  CamStatus OpenStream(size_t index, std::unique_ptr<kit::StreamBackend>* out) override {
    const CaptureNode& node = camera_.nodes[index];
    return V4l2Stream::Open(node.path, node.modes, out);
  }
  std::vector<kit::Control> Controls() const override { return controls_; }

 private:
  const Camera camera_;
  const std::vector<kit::Control> controls_;
};

class V4l2Cameras final : public kit::CaptureBackend {
 public:
  explicit V4l2Cameras(std::vector<Camera> cameras) : cameras_(std::move(cameras)) {}

  int32_t DeviceCount() const override { return static_cast<int32_t>(cameras_.size()); }
  std::u16string DeviceName(int32_t index) const override {
    return AsciiToUtf16Lenient(cameras_[static_cast<size_t>(index)].name);
  }
  // Blocking: the device asks its nodes for their controls.
  CamStatus OpenDevice(int32_t index, std::shared_ptr<kit::DeviceBackend>* out) override {
    *out = std::make_shared<V4l2Device>(cameras_[static_cast<size_t>(index)]);
    return kStatusSuccess;
  }

 private:
  const std::vector<Camera> cameras_;
};

}  // namespace

std::shared_ptr<kit::CaptureBackend> MakeCameras(std::vector<Camera> cameras) {
  return std::make_shared<V4l2Cameras>(std::move(cameras));
}

}  // namespace depthscope::v4l2
