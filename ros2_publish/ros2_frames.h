// A camera's frames as the fields of ROS 2 messages: pure conversions, tested without DDS. Each
// writes into buffers the caller keeps from frame to frame (resized only when a frame's size
// changes), so that publishing allocates nothing per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ros2_wire/ros2_messages.h"
#include "runtime/cam_records.h"

namespace depthscope::ros2_publish {

// A depth frame: 16-bit samples in host order, rows `pitch` bytes apart.
struct DepthFrame {
  const uint8_t* samples = nullptr;
  size_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  CaptureTime time{};
};

// How a colour frame's pixels are laid out: the runtime's BGRA, the viewer's RGBA, the Python
// module's packed RGB.
enum class ColourLayout { kBgra, kRgba, kRgb };

struct ColourFrame {
  const uint8_t* pixels = nullptr;
  size_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  ColourLayout layout = ColourLayout::kBgra;
  CaptureTime time{};
};

// A capture time as a header stamp: its seconds and nanoseconds as they are (ros_time.h moves
// them onto the wall clock first).
builtin_interfaces_msg_dds__Time_ StampOf(const CaptureTime& time);

// Depth samples of `metresPerUnit` as millimetres ("16UC1" counts millimetres), rows packed into
// `out` (width * height samples, host order = little-endian here). A sample of 0 (no reading)
// stays 0; one beyond 65535 mm saturates there. Samples already in millimetres are copied.
void DepthAsMillimetres(const DepthFrame& depth, float metresPerUnit, std::vector<uint8_t>* out);

// Colour as "rgb8": 3 bytes a pixel, rows packed into `out`.
void ColourAsRgb8(const ColourFrame& colour, std::vector<uint8_t>* out);

// A calibration, at a frame's size, as CameraInfo's fields (all but the header): K and P the
// pinhole (P without a baseline), R the identity, D and the distortion model by model:
// Brown-Conrady is "plumb_bob" with k1 k2 p1 p2 k3; no distortion is "" with no D.
// `d` holds D's values for info->d to point at.
void FillCameraInfo(const StreamCalibration& calibration, uint32_t width, uint32_t height,
                    std::vector<double>* d, sensor_msgs_msg_dds__CameraInfo_* info);

}  // namespace depthscope::ros2_publish
