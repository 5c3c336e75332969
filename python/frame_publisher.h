// The Python module's Publisher: frames handed in from Python (NumPy arrays, their times in
// seconds and their calibrations) published as ROS 2 topics through ros2_publish/. Plain C++,
// so that it is built and tested in every build.
//
// Threads: any thread, one call at a time (a mutex orders them). Blocking: the constructor
// (starts DDS), WaitForReaders (as long as asked), Close and the destructor (stop DDS); Send as
// the publisher's Publish calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ros2_publish/camera_publisher.h"
#include "runtime/cam_records.h"

namespace depthscope::python {

// One frame's halves as Python holds them; a null plane is a stream the frame lacks.
struct PublishedFrame {
  const uint16_t* depth = nullptr;  // height x width samples, rows packed
  uint32_t depthWidth = 0;
  uint32_t depthHeight = 0;
  double depthTime = 0;  // seconds on depthClock
  uint32_t depthClock = kClockWall;
  std::optional<StreamCalibration> depthCalibration;
  const uint8_t* rgb = nullptr;  // height x width x 3, rows packed
  uint32_t colourWidth = 0;
  uint32_t colourHeight = 0;
  double colourTime = 0;
  uint32_t colourClock = kClockWall;
  std::optional<StreamCalibration> colourCalibration;
};

class FramePublisher {
 public:
  // Throws CaptureError with the viewer's words for the same refusal (a bad namespace, interface,
  // ROS_DOMAIN_ID or ROS_AUTOMATIC_DISCOVERY_RANGE, or DDS failing to start).
  FramePublisher(const std::string& ns, bool points, const std::string& interface);
  ~FramePublisher();

  // Publishes what the frame has; false once closed.
  bool Send(const PublishedFrame& frame);
  // Whether `readers` readers matched each topic within `timeout`.
  bool WaitForReaders(uint32_t readers, std::chrono::milliseconds timeout);
  // Stops publishing (the topics go); later calls do nothing.
  void Close();
  // The namespace published under, without a leading slash.
  std::string Namespace() const { return ns; }

 private:
  std::mutex calls;
  std::string ns;
  std::unique_ptr<ros2_publish::CameraPublisher> publisher;  // null once closed
};

}  // namespace depthscope::python
