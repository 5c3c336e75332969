#include "app/ros2_publishing.h"

namespace depthscope {

using Stream = DepthColourSource::Stream;

void Ros2Publishing::Updated(ViewerApp& viewer) {
  // The calibrations in use once set up; they do not change during a run.
  if (!calibrated) {
    DepthColourSource& source = viewer.Source();
    publisher->SetCalibrations(
        source.Calibration(Stream::kDepth),
        viewer.ShowsColourStream() ? source.Calibration(Stream::kColour) : std::nullopt,
        static_cast<float>(1.0 / source.DepthSamplesPerMetre()));
    calibrated = true;
  }
  const ViewerApp::Pictures shown = viewer.Shown();
  // Colour first: the points of this update's depth frame take their colour from it.
  if (viewer.ShowsColourStream() && shown.colourShown != colourPublished) {
    colourPublished = shown.colourShown;
    publisher->PublishColour({shown.colourRgba, static_cast<size_t>(shown.colourWidth) * 4,
                              static_cast<uint32_t>(shown.colourWidth),
                              static_cast<uint32_t>(shown.colourHeight),
                              ros2_publish::ColourLayout::kRgba, shown.colourTaken});
  }
  if (shown.depthShown != depthPublished) {
    depthPublished = shown.depthShown;
    publisher->PublishDepth({reinterpret_cast<const uint8_t*>(shown.depth),
                             static_cast<size_t>(shown.depthWidth) * 2,
                             static_cast<uint32_t>(shown.depthWidth),
                             static_cast<uint32_t>(shown.depthHeight), shown.depthTaken});
  }
}

}  // namespace depthscope
