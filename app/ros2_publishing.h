// The viewer's frames published as ROS 2 topics (--publish): after each Update, the depth frame
// and the colour frame shown since the last one go to the camera publisher, stamped with their
// capture times. The pictures are the viewer's own copies (depth as it came, colour as RGBA), so
// what is published is what is shown, whatever shows it (window, --no-window, --play).
//
// Threads: the application's (Updated is the viewer's observer). Blocking: as the publisher's
// Publish calls (ros2_publish/camera_publisher.h).
#pragma once

#include <cstdint>
#include <memory>

#include "app/viewer_app.h"
#include "ros2_publish/camera_publisher.h"

namespace depthscope {

class Ros2Publishing : public ViewerApp::UpdateObserver {
 public:
  explicit Ros2Publishing(std::unique_ptr<ros2_publish::CameraPublisher> publisher)
      : publisher(std::move(publisher)) {}

  void Updated(ViewerApp& viewer) override;

 private:
  std::unique_ptr<ros2_publish::CameraPublisher> publisher;
  bool calibrated = false;  // the calibrations handed to the publisher
  uint64_t depthPublished = 0;
  uint64_t colourPublished = 0;
};

}  // namespace depthscope
