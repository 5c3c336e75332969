#include "app/viewer_app.h"

#include <optional>
#include <string>
#include <utility>

#include "app/standard_streams.h"
#include "app/window_title.h"
#include "imaging/image_ops.h"

namespace depthscope {

namespace {

constexpr StreamSize kDepthSize{320, 240};
constexpr StreamSize kColourSize{640, 480};
// BGRA from the camera to RGBA for the picture.
constexpr imaging::ChannelOrder kBgrToRgb = {2, 1, 0};

using Stream = DepthColourSource::Stream;
using Read = DepthColourSource::Read;

}  // namespace

ViewerApp::ViewerApp(std::FILE* console, std::FILE* diagnostics, const char16_t* fileName,
                     std::shared_ptr<recording::FrameRecorder> recorder, toolkit::StopRequest* stop)
    : source(fileName, {kDepthSize, kColourSize}, diagnostics, std::move(recorder)),
      console(console),
      diagnostics(diagnostics),
      stop(stop) {}

ViewerApp::~ViewerApp() = default;

void ViewerApp::Setup() {
  SetVerticalSync(true);
  depthWidth = kDepthSize.width;
  depthHeight = kDepthSize.height;
  colourWidth = kColourSize.width;
  colourHeight = kColourSize.height;
  if (const std::optional<SetupFailure> failure = source.Setup()) {
    for (const std::string& line : failure->lines) {
      std::fprintf(diagnostics, "%s\n", line.c_str());
      std::fflush(diagnostics);
    }
    return;
  }
  mirrorHorizontal = false;
  mirrorVertical = false;

  const size_t colourBytes = static_cast<size_t>(colourWidth) * colourHeight * 4;
  const size_t depthCount = static_cast<size_t>(depthWidth) * depthHeight;
  colourPixels = std::make_unique<uint8_t[]>(colourBytes);
  // Opaque from the start: the fourth byte is never written by the reorder.
  for (size_t i = 3; i < colourBytes; i += 4) colourPixels[i] = 255;
  grayPixels = std::make_unique<uint8_t[]>(depthCount);
  depthPixels = std::make_unique<uint16_t[]>(depthCount);

  colourImage.Allocate(colourWidth, colourHeight, toolkit::ImageType::kColourAlpha);
  grayImage.Allocate(depthWidth, depthHeight, toolkit::ImageType::kGrey);
  SetBackgroundColour(30, 255);
  SetTitle(WindowTitle(source.DeviceName(Stream::kDepth), source.DeviceName(Stream::kColour)));
}

void ViewerApp::Update() {
  if (!IsReady()) return;

  // Depth. Without a depth frame the colour pipeline waits for the next update too, so the
  // end of depth is the end of all the viewer can show. A frame without an image (the device
  // lost) has nothing to convert, but the frame cycle goes on.
  const Read depth = source.ReadFrame(Stream::kDepth, false, [&](const LockedImage& image) {
    if (image.pixels != nullptr) {
      imaging::CopyPlane16(reinterpret_cast<const uint16_t*>(image.pixels), image.pitch,
                           depthPixels.get(), depthWidth * 2, depthWidth, depthHeight);
      imaging::depthToGray(grayPixels.get(), depthPixels.get(), depthWidth, depthHeight, true);
      grayImage.SetFromPixels(grayPixels.get(), depthWidth, depthHeight, toolkit::ImageType::kGrey);
      grayImage.Mirror(mirrorVertical, mirrorHorizontal);
      char line[16];
      std::snprintf(line, sizeof line, "%d\n", static_cast<int>(depthPixels[kConsoleSampleIndex]));
      // Flushed: a pipe would hold the line back for kilobytes; a reader wants it now. A reader
      // that has gone (`depthscope | head -1`) ends the viewer as Escape would.
      if (!WriteConsoleLine(console, line) && stop != nullptr) stop->Request();
      ++depthFramesShown;
      depthTaken = image.time;
      if (depthFramesShown == depthFrameLimit && stop != nullptr) stop->Request();
    }
    ++depthFramesDelivered;
  });
  if (depth == Read::kEnded) StreamsEnded();
  // Not locked: the frame stays held and the next fetch reports it again.
  if (depth != Read::kFrame && depth != Read::kNoImage) return;

  // Colour.
  source.ReadFrame(Stream::kColour, false, [&](const LockedImage& image) { ShowColour(image); });
}

void ViewerApp::ShowColour(const LockedImage& image) {
  // A null plane writes nothing: the picture is set again from the previous frame's pixels.
  imaging::ReorderChannels(image.pixels, image.pitch, colourPixels.get(), colourWidth * 4,
                           colourWidth, colourHeight, kBgrToRgb);
  colourImage.SetFromPixels(colourPixels.get(), colourWidth, colourHeight,
                            toolkit::ImageType::kColourAlpha);
  colourImage.Mirror(mirrorVertical, mirrorHorizontal);
  if (image.pixels != nullptr) {
    ++colourFramesShown;
    colourTaken = image.time;
  }
  ++colourFramesDelivered;
}

std::optional<PointCloud> ViewerApp::ShownPointCloud() {
  if (!IsReady() || depthFramesShown == 0) return std::nullopt;
  const std::optional<StreamCalibration> depthCalibration = source.Calibration(Stream::kDepth);
  if (!depthCalibration) return std::nullopt;
  // A recording's depth scale when the calibration names no unit.
  const float metresPerUnit = depthCalibration->metresPerUnit > 0
                                  ? depthCalibration->metresPerUnit
                                  : static_cast<float>(1.0 / source.DepthSamplesPerMetre());
  const DepthPicture depth{reinterpret_cast<const uint8_t*>(depthPixels.get()),
                           static_cast<size_t>(depthWidth) * 2, static_cast<uint32_t>(depthWidth),
                           static_cast<uint32_t>(depthHeight)};
  const ColourPicture colour{colourPixels.get(), static_cast<size_t>(colourWidth) * 4,
                             static_cast<uint32_t>(colourWidth),
                             static_cast<uint32_t>(colourHeight), ColourOrder::kRgba};
  return BuildPointCloud(*depthCalibration, depth, metresPerUnit,
                         colourFramesShown > 0 ? &colour : nullptr,
                         source.Calibration(Stream::kColour));
}

void ViewerApp::Exit() {
  if (plyAtEnd == nullptr) return;
  // The run may end on the first depth frame, before any colour frame came: its points get
  // their colours from the next one.
  if (IsReady() && depthFramesShown > 0 && colourFramesShown == 0) {
    source.ReadFrame(Stream::kColour, true, [&](const LockedImage& image) { ShowColour(image); });
  }
  plyAtEnd->Write(ShownPointCloud());
}

void ViewerApp::StreamsEnded() {
  if (!endWithTheStreams || stop == nullptr || stop->Requested()) return;
  if (depthFramesShown < depthFrameLimit) {
    std::fprintf(diagnostics, "depthscope: the recording ended after %llu of %llu frames\n",
                 static_cast<unsigned long long>(depthFramesShown),
                 static_cast<unsigned long long>(depthFrameLimit));
    std::fflush(diagnostics);
  }
  stop->Request();
}

void ViewerApp::Draw() {
  DrawRadialGradient(toolkit::Rgba{127, 127, 127, 255}, toolkit::Rgba{0, 0, 0, 255});
  // Without set-up there are no pictures, and the background is all there is to show; the
  // cause has been reported.
  if (!IsReady()) return;
  SetColour(255);
  grayImage.Draw(0, 0);
  colourImage.Draw(static_cast<float>(depthWidth), 0, static_cast<float>(depthWidth),
                   static_cast<float>(depthHeight));
}

void ViewerApp::KeyPressed(int key) {
  switch (key) {
    case 'F':
    case 'f':
      ToggleFullScreen();
      break;
    case 'H':
    case 'h':
      mirrorHorizontal = !mirrorHorizontal;
      break;
    case 'V':
    case 'v':
      mirrorVertical = !mirrorVertical;
      break;
    default:
      break;
  }
}

}  // namespace depthscope
