#include "tests/app/viewer_test_support.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "capture/util_capture.h"
#include "imaging/image_ops.h"
#include "pipeline/util_pipeline.h"
#include "runtime/cam_status.h"
#include "tests/vcam/vcam_test_env.h"
#include "vcam/scene.h"

namespace depthscope::apptest {

MemoryFile::MemoryFile() : file_(open_memstream(&data_, &size_)) {}

MemoryFile::~MemoryFile() {
  if (file_ != nullptr) std::fclose(file_);
  std::free(data_);
}

std::string MemoryFile::Text() {
  std::fflush(file_);
  return std::string(data_ != nullptr ? data_ : "", size_);
}

std::vector<std::string> MemoryFile::Lines() {
  std::vector<std::string> lines;
  const std::string text = Text();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<uint16_t> StaticDepthFrame(int width, int height, int device) {
  std::vector<uint16_t> depth(static_cast<size_t>(width) * height);
  const vcam::SceneMoment moment = vcam::DeviceMoment(device, 0.0, true);
  vcam::RenderSceneDepth(moment.seconds, moment.staticScene, static_cast<uint32_t>(width),
                         static_cast<uint32_t>(height), depth.data(), width * 2);
  return depth;
}

std::vector<uint8_t> StaticGrayPicture(int width, int height, int device) {
  const std::vector<uint16_t> depth = StaticDepthFrame(width, height, device);
  std::vector<uint8_t> gray(depth.size());
  imaging::reference::depthToGray(gray.data(), depth.data(), width, height, true);
  return gray;
}

namespace {

// One frame of the static scene's stream of `imageType`, locked as BGRA, as RGBA.
std::vector<uint8_t> StaticPictureOf(uint32_t imageType, int device) {
  RuntimeRef<CamSession> session = vcamtest::CreateVcamSession();
  if (!session) return {};
  std::vector<uint8_t> rgba;
  UtilPipeline pipeline(session.get(), nullptr, false);
  if (pipeline.GetCapture() != nullptr) pipeline.GetCapture()->SetDevicePositionFilter(device);
  pipeline.RequestImage(imageType, kColourWidth, kColourHeight);
  if (!pipeline.Initialize() || !pipeline.FetchFrame(true)) {
    return {};
  }
  CamImage* image = pipeline.GetImage(imageType);
  ImagePlanes planes{};
  if (image == nullptr || image->LockImageData(kAccessRead, 0, kFormatColorBgra, &planes) < 0) {
    return {};
  }
  if (planes.planes[0] != nullptr) {
    rgba.resize(static_cast<size_t>(kColourWidth) * kColourHeight * 4);
    for (int y = 0; y < kColourHeight; ++y) {
      const uint8_t* row = planes.planes[0] + static_cast<ptrdiff_t>(y) * planes.pitches[0];
      for (int x = 0; x < kColourWidth; ++x) {
        uint8_t* out = &rgba[(static_cast<size_t>(y) * kColourWidth + x) * 4];
        out[0] = row[x * 4 + 2];
        out[1] = row[x * 4 + 1];
        out[2] = row[x * 4 + 0];
        out[3] = 255;
      }
    }
  }
  image->UnlockImageData(&planes);
  return rgba;
}

}  // namespace

std::vector<uint8_t> StaticColourPicture(int device) {
  return StaticPictureOf(kImageTypeColor, device);
}

std::vector<uint8_t> StaticInfraredPicture() {
  return StaticPictureOf(kImageTypeIr, 0);
}

std::vector<uint8_t> Mirrored(const std::vector<uint8_t>& pixels, int width, int height,
                              int channels, bool vertical, bool horizontal) {
  std::vector<uint8_t> out(pixels.size());
  for (int y = 0; y < height; ++y) {
    const int sy = vertical ? height - 1 - y : y;
    for (int x = 0; x < width; ++x) {
      const int sx = horizontal ? width - 1 - x : x;
      for (int c = 0; c < channels; ++c) {
        out[(static_cast<size_t>(y) * width + x) * channels + c] =
            pixels[(static_cast<size_t>(sy) * width + sx) * channels + c];
      }
    }
  }
  return out;
}

bool UpdateUntil(toolkit::WindowApp& viewer, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    viewer.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace depthscope::apptest
