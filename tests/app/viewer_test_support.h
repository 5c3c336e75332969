// Drives ViewerApp without a window against the virtual camera, and knows what its pictures
// must hold for vcam's static scene.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/viewer_app.h"

namespace depthscope::apptest {

inline constexpr int kDepthWidth = 320;
inline constexpr int kDepthHeight = 240;
inline constexpr int kColourWidth = 640;
inline constexpr int kColourHeight = 480;

// A FILE* writing into memory, for the viewer's console and diagnostics.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::FILE* file() const { return file_; }
  std::string Text();
  // The text split at newlines (a last line without one is kept).
  std::vector<std::string> Lines();

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_ = nullptr;
};

// ViewerApp with its state in view.
class TestViewer : public ViewerApp {
 public:
  TestViewer(std::FILE* console, std::FILE* diagnostics, toolkit::StopRequest* stop = nullptr)
      : ViewerApp(console, diagnostics, nullptr, nullptr, stop) {}

  using ViewerApp::colourImage;
  using ViewerApp::colourPixels;
  using ViewerApp::depthPixels;
  using ViewerApp::grayImage;
  using ViewerApp::mirrorHorizontal;
  using ViewerApp::mirrorVertical;
  UtilPipeline& depthPipeline = *source.Pipeline(DepthColourSource::Stream::kDepth);
  UtilPipeline& colourPipeline = *source.Pipeline(DepthColourSource::Stream::kColour);
};

// The static scene's depth frame, packed (at the viewer's default size unless given), as vcam
// device `device` shows it (vcam/scene.h DeviceMoment).
std::vector<uint16_t> StaticDepthFrame(int width = kDepthWidth, int height = kDepthHeight,
                                       int device = 0);
// Its grey picture by the scalar reference mapping (inverted, as the viewer maps).
std::vector<uint8_t> StaticGrayPicture(int width = kDepthWidth, int height = kDepthHeight,
                                       int device = 0);
// The static scene's colour frame as vcam serves it locked as BGRA (converted from its YUV
// stream), turned into RGBA with alpha 255: what the viewer's colour picture must hold. Reads
// one frame through a pipeline on a session of its own, from vcam device `device` (which
// VCAM_DEVICES must offer); needs VCAM_SCENE=static set. Empty when no frame could be read.
std::vector<uint8_t> StaticColourPicture(int device = 0);
// The static scene's infrared frame (640 x 480) as vcam serves it locked as BGRA grey, as
// RGBA with alpha 255: what the viewer's picture must hold with --ir. As StaticColourPicture.
std::vector<uint8_t> StaticInfraredPicture();

// pixels (width x height, channels bytes each) flipped as TexturedImage::Mirror flips.
std::vector<uint8_t> Mirrored(const std::vector<uint8_t>& pixels, int width, int height,
                              int channels, bool vertical, bool horizontal);

// Calls Update (with a short sleep between calls) until done() holds; false after a generous
// deadline.
bool UpdateUntil(toolkit::WindowApp& viewer, const std::function<bool()>& done);

}  // namespace depthscope::apptest
