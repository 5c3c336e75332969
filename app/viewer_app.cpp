#include "app/viewer_app.h"

#include <optional>
#include <string>
#include <utility>

#include "app/infrared_picture.h"
#include "app/standard_streams.h"
#include "app/window_title.h"
#include "imaging/image_ops.h"

namespace depthscope {

namespace {

bool SameMode(const std::optional<StreamSize>& chosen, const StreamSize& standard) {
  return chosen && chosen->width == standard.width && chosen->height == standard.height &&
         chosen->framesPerSecond == standard.framesPerSecond;
}
// BGRA from the camera to RGBA for the picture.
constexpr imaging::ChannelOrder kBgrToRgb = {2, 1, 0};

using Stream = DepthColourSource::Stream;
using Read = DepthColourSource::Read;

}  // namespace

ViewerApp::ViewerApp(std::FILE* console, std::FILE* diagnostics, const char16_t* fileName,
                     std::shared_ptr<recording::FrameRecorder> recorder, toolkit::StopRequest* stop,
                     const SourceStreams& streams)
    : streams(streams),
      defaultSizes(SameMode(streams.depth, kDefaultDepthSize) &&
                   SameMode(streams.infrared && !streams.colour ? streams.infrared : streams.colour,
                            kDefaultColourSize)),
      pictureStream(streams.infrared && !streams.colour ? Stream::kInfrared : Stream::kColour),
      source(fileName, streams, diagnostics, std::move(recorder)),
      console(console),
      diagnostics(diagnostics),
      stop(stop) {}

ViewerApp::~ViewerApp() = default;

void ViewerApp::Setup() {
  SetVerticalSync(true);
  const StreamSize none{0, 0};
  depthWidth = streams.depth.value_or(none).width;
  depthHeight = streams.depth.value_or(none).height;
  colourWidth = PictureMode().value_or(none).width;
  colourHeight = PictureMode().value_or(none).height;
  if (const std::optional<SetupFailure> failure = source.Setup()) {
    for (const std::string& line : failure->lines) {
      std::fprintf(diagnostics, "%s\n", line.c_str());
      std::fflush(diagnostics);
    }
    // Without a window nothing would ever be shown: the run ends, failed, rather than waiting.
    if (endWithTheStreams && stop != nullptr) {
      if (setupFailedOut != nullptr) *setupFailedOut = true;
      stop->Request();
    }
    return;
  }
  // --set, before the first read starts (the first fetch starts it).
  if (const std::optional<std::string> refused = ApplyControlSettings(source, controlSettings)) {
    std::fprintf(diagnostics, "%s\n", refused->c_str());
    std::fflush(diagnostics);
  }
  mirrorHorizontal = false;
  mirrorVertical = false;

  if (PictureMode()) {
    const size_t colourBytes = static_cast<size_t>(colourWidth) * colourHeight * 4;
    colourPixels = std::make_unique<uint8_t[]>(colourBytes);
    // Opaque from the start: the fourth byte is never written by the reorder.
    for (size_t i = 3; i < colourBytes; i += 4) colourPixels[i] = 255;
    colourImage.Allocate(colourWidth, colourHeight, toolkit::ImageType::kColourAlpha);
    if (pictureStream == Stream::kInfrared && !streams.infraredAsBgra) {
      infraredValues =
          std::make_unique<uint16_t[]>(static_cast<size_t>(colourWidth) * colourHeight);
    }
  }
  if (streams.depth) {
    const size_t depthCount = static_cast<size_t>(depthWidth) * depthHeight;
    grayPixels = std::make_unique<uint8_t[]>(depthCount);
    depthPixels = std::make_unique<uint16_t[]>(depthCount);
    grayImage.Allocate(depthWidth, depthHeight, toolkit::ImageType::kGrey);
  }
  ready = true;
  SetBackgroundColour(30, 255);
  SetTitle(WindowTitle(source.DeviceName(Stream::kDepth), source.DeviceName(pictureStream)));
}

bool ViewerApp::ReadFromDevice(int32_t position) {
  const int32_t before = source.DevicePosition();
  std::optional<SetupFailure> failure = source.Reopen(position);
  if (failure) {
    for (const std::string& line : failure->lines) std::fprintf(diagnostics, "%s\n", line.c_str());
    std::fflush(diagnostics);
    if (source.Reopen(before)) ready = false;
    return false;
  }
  SetTitle(WindowTitle(source.DeviceName(Stream::kDepth), source.DeviceName(pictureStream)));
  return true;
}

void ViewerApp::Update() {
  if (!IsReady()) return;
  UpdateFrames();
  if (updateObserver != nullptr) updateObserver->Updated(*this);
}

void ViewerApp::UpdateFrames() {
  // Without depth, colour is read on its own and its end is the end.
  if (!streams.depth) {
    if (ReadColour() == Read::kEnded) StreamsEnded();
    return;
  }
  // Depth. Without a depth frame the colour pipeline waits for the next update too, so the
  // end of depth is the end of all the viewer can show. A frame without an image (the device
  // lost) has nothing to convert, but the frame cycle goes on.
  const int32_t sampleIndex = ConsoleSampleIndex(depthWidth, depthHeight);
  const Read depth = source.ReadFrame(Stream::kDepth, false, [&](const LockedImage& image) {
    if (image.pixels != nullptr) {
      imaging::CopyPlane16(reinterpret_cast<const uint16_t*>(image.pixels), image.pitch,
                           depthPixels.get(), depthWidth * 2, depthWidth, depthHeight);
      imaging::depthToGray(grayPixels.get(), depthPixels.get(), depthWidth, depthHeight, true);
      grayImage.SetFromPixels(grayPixels.get(), depthWidth, depthHeight, toolkit::ImageType::kGrey);
      grayImage.Mirror(mirrorVertical, mirrorHorizontal);
      char line[64];
      std::snprintf(line, sizeof line, "%s%d\n", consolePrefix.c_str(),
                    static_cast<int>(depthPixels[sampleIndex]));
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
  if (PictureMode()) ReadColour();
}

Read ViewerApp::ReadColour(bool wait) {
  // Colour, or infrared in its place.
  return source.ReadFrame(pictureStream, wait,
                          [&](const LockedImage& image) { ShowColour(image); });
}

void ViewerApp::ShowColour(const LockedImage& image) {
  // Infrared as it is: its values kept, its picture the grey a BGRA lock would give.
  ImageInfo info{};
  if (infraredValues && image.pixels != nullptr && image.image->QueryImageInfo(&info) >= 0) {
    if (const int bits =
            InfraredIntoPicture(info.format, image.pixels, image.pitch, colourWidth, colourHeight,
                                infraredValues.get(), colourPixels.get())) {
      infraredBits = bits;
    }
  } else {
    // A null plane writes nothing: the picture is set again from the previous frame's pixels.
    imaging::ReorderChannels(image.pixels, image.pitch, colourPixels.get(), colourWidth * 4,
                             colourWidth, colourHeight, kBgrToRgb);
  }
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
  return BuildPointCloud(
      *depthCalibration, depth, metresPerUnit,
      pictureStream == Stream::kColour && colourFramesShown > 0 ? &colour : nullptr,
      source.Calibration(Stream::kColour));
}

void ViewerApp::Exit() {
  if (plyAtEnd == nullptr) return;
  // The run may end on the first depth frame, before any colour frame came: its points get
  // their colours from the next one.
  if (IsReady() && depthFramesShown > 0 && colourFramesShown == 0 && streams.colour) {
    ReadColour(true);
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
  if (defaultSizes) {
    // The fixed layout, drawn as it always was (at the top of its band).
    const float top = drawBand ? drawBand->top : 0.0f;
    grayImage.Draw(0, top);
    colourImage.Draw(static_cast<float>(depthWidth), top, static_cast<float>(depthWidth),
                     static_cast<float>(depthHeight));
    return;
  }
  const PicturePlaces places = Places();
  if (places.depth) {
    grayImage.Draw(places.depth->x, places.depth->y, places.depth->width, places.depth->height);
  }
  if (places.colour) {
    colourImage.Draw(places.colour->x, places.colour->y, places.colour->width,
                     places.colour->height);
  }
}

PicturePlaces ViewerApp::Places() const {
  std::optional<PictureSize> depth;
  std::optional<PictureSize> colour;
  if (streams.depth) depth = PictureSize{depthWidth, depthHeight};
  if (PictureMode()) colour = PictureSize{colourWidth, colourHeight};
  if (drawBand) {
    return PlaceInBand(PlacePictures(depth, colour, drawBand->width, drawBand->height,
                                     fixedPlaces || defaultSizes),
                       drawBand->top);
  }
  const auto [width, height] = SurfaceSize();
  return PlacePictures(depth, colour, width, height, fixedPlaces || defaultSizes);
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
