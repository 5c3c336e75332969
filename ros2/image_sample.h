// The ROS 2 messages taken from DDS as the views image_message.h and camera_info.h check: the
// fields pointed at, nothing copied. The views live as long as the sample (its loan).
#pragma once

#include "ros2/camera_info.h"
#include "ros2/image_message.h"
#include "ros2_wire/ros2_messages.h"
#include "runtime/capture_time.h"

namespace depthscope::ros2 {

inline ImageView ViewOfImage(const sensor_msgs_msg_dds__Image_& m) {
  return ImageView{m.width,
                   m.height,
                   m.step,
                   m.encoding != nullptr ? std::string_view(m.encoding) : std::string_view(),
                   m.is_bigendian != 0,
                   m.data._buffer,
                   m.data._buffer != nullptr ? m.data._length : 0u};
}

inline CameraInfoView ViewOfInfo(const sensor_msgs_msg_dds__CameraInfo_& m) {
  return CameraInfoView{
      m.width,
      m.height,
      m.distortion_model != nullptr ? std::string_view(m.distortion_model) : std::string_view(),
      m.d._buffer,
      m.d._buffer != nullptr ? m.d._length : 0u,
      m.k};
}

// A header's stamp as a capture time: ROS time is the wall clock's (seconds and nanoseconds
// since 1970).
inline CaptureTime CaptureTimeOfStamp(const builtin_interfaces_msg_dds__Time_& stamp) {
  const int64_t micro = static_cast<int64_t>(stamp.sec) * 1000000 + stamp.nanosec / 1000;
  return CaptureTime{micro, kClockWall, 0};
}

}  // namespace depthscope::ros2
