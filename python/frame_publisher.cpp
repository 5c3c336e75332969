/*
 * Hands packed depth and RGB arrays, with their times and calibrations, to a ROS 2 camera
 * publisher. The constructor opens that publisher or throws, so an object starts out open, and
 * Close drops it for good. One mutex covers sending, waiting and closing, and a null publisher
 * tells later calls that publishing has stopped.
 */
#include "python/frame_publisher.h"

#include "python/capture_error.h"
#include "runtime/capture_time.h"

namespace depthscope::python {

FramePublisher::FramePublisher(const std::string& name, bool points, const std::string& interface) {
  std::string error;
  // Refused settings leave the publisher null just as a failed start does, so the one check below
  // reports both through `error`.
  const auto settings = ros2_publish::MakePublishSettings(
      name, points, interface, ros2_wire::ReachEnvironment::FromProcess(), &error);
  if (settings) publisher = ros2_publish::CameraPublisher::Open(*settings, &error);
  if (!publisher) throw CaptureError(error, kStatusFailed);
  ns = settings->ns;
}

FramePublisher::~FramePublisher() = default;

bool FramePublisher::Send(const PublishedFrame& frame) {
  std::lock_guard hold(calls);
  if (!publisher) return false;
  // The depth calibration names the samples' unit; without one they are millimetres.
  publisher->SetCalibrations(frame.depthCalibration, frame.colourCalibration, 0);
  if (frame.rgb != nullptr) {
    publisher->PublishColour({frame.rgb, size_t{frame.colourWidth} * 3, frame.colourWidth,
                              frame.colourHeight, ros2_publish::ColourLayout::kRgb,
                              CaptureTimeFromSeconds(frame.colourTime, frame.colourClock)});
  }
  if (frame.depth != nullptr) {
    publisher->PublishDepth({reinterpret_cast<const uint8_t*>(frame.depth),
                             size_t{frame.depthWidth} * 2, frame.depthWidth, frame.depthHeight,
                             CaptureTimeFromSeconds(frame.depthTime, frame.depthClock)});
  }
  return true;
}

bool FramePublisher::WaitForReaders(uint32_t readers, std::chrono::milliseconds timeout) {
  // Held for the whole wait, so a Send or Close from another thread blocks until the wait ends.
  std::lock_guard hold(calls);
  return publisher && publisher->WaitForReaders(readers, timeout, nullptr);
}

void FramePublisher::Close() {
  std::lock_guard hold(calls);
  publisher.reset();
}

}  // namespace depthscope::python
