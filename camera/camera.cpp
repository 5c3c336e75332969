#include "camera/camera.h"

#include <stdexcept>
#include <string>

#include "camera/frame_stream.h"

namespace depthscope {

namespace {

std::optional<FrameSize> Checked(const std::optional<FrameSize>& size, const char* name) {
  if (size && (size->width <= 0 || size->height <= 0)) {
    throw std::invalid_argument(std::string(name) + " needs a positive width and height");
  }
  return size;
}

std::unique_ptr<FrameStream> OpenCamera(const CameraOptions& options) {
  if (!options.depth && !options.colour)
    throw std::invalid_argument("ask for depth, colour or both");
  return std::make_unique<FrameStream>(std::string(), Checked(options.depth, "depth"),
                                       Checked(options.colour, "colour"));
}

}  // namespace

Camera::Camera(const CameraOptions& options) : FrameSequence(OpenCamera(options)) {}

}  // namespace depthscope
