/*
 * Converts depth, colour, capture times and calibrations into the values ROS 2 messages carry. The
 * image converters drop any row padding and resize the caller's buffer to exactly the packed size.
 * The calibration converter instead leaves the message pointing into the caller's vector, so that
 * vector has to outlive the message's use.
 */
#include "ros2_publish/ros2_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <libyuv.h>

#include "capture/points/point_cloud.h"
#include "runtime/cam_labels.h"

namespace depthscope::ros2_publish {

namespace {

// The distortion model names CameraInfo uses; literals, pointed at by the messages.
constexpr const char* kPlumbBob = "plumb_bob";
constexpr const char* kNoDistortion = "";

}  // namespace

builtin_interfaces_msg_dds__Time_ StampOf(const CaptureTime& time) {
  constexpr int64_t kMicro = 1000000;
  int64_t seconds = time.microseconds / kMicro;
  int64_t micro = time.microseconds % kMicro;
  // Division truncates towards zero, but nanosec is unsigned, so a negative remainder borrows a
  // second: -1 microsecond becomes sec -1 and nanosec 999999000.
  if (micro < 0) {
    micro += kMicro;
    --seconds;
  }
  builtin_interfaces_msg_dds__Time_ stamp;
  stamp.sec = static_cast<int32_t>(seconds);
  stamp.nanosec = static_cast<uint32_t>(micro * 1000);
  return stamp;
}

void DepthAsMillimetres(const DepthFrame& depth, float metresPerUnit, std::vector<uint8_t>* out) {
  const size_t rowBytes = size_t{depth.width} * 2;
  out->resize(rowBytes * depth.height);
  uint8_t* to = out->data();
  // A unit of zero or less counts as unknown and the samples pass through unscaled. The tolerance
  // is there because 0.001 has no exact float form.
  const bool millimetres = metresPerUnit <= 0 || std::fabs(metresPerUnit - 0.001f) < 1e-9f;
  const double toMillimetres = double{metresPerUnit} * 1000.0;
  for (uint32_t v = 0; v < depth.height; ++v, to += rowBytes) {
    const uint8_t* row = depth.samples + v * depth.pitch;
    if (millimetres) {
      // Copying row by row leaves out the padding that pitch may add after each row.
      std::memcpy(to, row, rowBytes);
      continue;
    }
    for (uint32_t u = 0; u < depth.width; ++u) {
      uint16_t sample;
      std::memcpy(&sample, row + 2 * u, 2);
      const double mm = std::round(sample * toMillimetres);
      // The limit comes before the cast, since converting a double beyond the range of uint16_t is
      // undefined. At 0.01 metres per unit, a sample of 7000 is 70000 mm and becomes 65535.
      const uint16_t converted = static_cast<uint16_t>(std::min(mm, 65535.0));
      std::memcpy(to + 2 * u, &converted, 2);
    }
  }
}

void ColourAsRgb8(const ColourFrame& colour, std::vector<uint8_t>* out) {
  const size_t rowBytes = size_t{colour.width} * 3;
  out->resize(rowBytes * colour.height);
  uint8_t* to = out->data();
  const int pitch = static_cast<int>(colour.pitch);
  const int toPitch = static_cast<int>(rowBytes);
  const int width = static_cast<int>(colour.width);
  const int height = static_cast<int>(colour.height);
  // libyuv names bytes from the last in memory: its ARGB is B, G, R, A, its RAW R, G, B and its
  // RGB24 B, G, R. ARGBToRGB24 keeps the first three bytes as they are, so it also turns R, G, B,
  // A into R, G, B.
  switch (colour.layout) {
    case ColourLayout::kRgb:
      // CopyPlane counts its width in bytes, not pixels, hence toPitch for both the row step and
      // the width.
      libyuv::CopyPlane(colour.pixels, pitch, to, toPitch, toPitch, height);
      break;
    case ColourLayout::kRgba:
      libyuv::ARGBToRGB24(colour.pixels, pitch, to, toPitch, width, height);
      break;
    case ColourLayout::kBgra:
      libyuv::ARGBToRAW(colour.pixels, pitch, to, toPitch, width, height);
      break;
  }
}

void FillCameraInfo(const StreamCalibration& calibration, uint32_t width, uint32_t height,
                    std::vector<double>* d, sensor_msgs_msg_dds__CameraInfo_* info) {
  const StreamCalibration sized = CalibrationAtSize(calibration, width, height);
  info->height = height;
  info->width = width;
  // K is 3x3 and P is 3x4, both row by row; P's extra fourth column is zero because there is no
  // baseline.
  const double k[9] = {sized.fx, 0, sized.cx, 0, sized.fy, sized.cy, 0, 0, 1};
  const double p[12] = {sized.fx, 0, sized.cx, 0, 0, sized.fy, sized.cy, 0, 0, 0, 1, 0};
  const double r[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(std::begin(k), std::end(k), info->k);
  std::copy(std::begin(p), std::end(p), info->p);
  std::copy(std::begin(r), std::end(r), info->r);
  // Clearing first means a buffer last used for a distorted lens leaves no coefficients behind for
  // one without that model.
  d->clear();
  if (sized.distortionModel == kDistortionBrownConrady) {
    info->distortion_model = const_cast<char*>(kPlumbBob);
    d->assign(std::begin(sized.distortion), std::end(sized.distortion));
  } else {
    info->distortion_model = const_cast<char*>(kNoDistortion);
  }
  // The message borrows d's storage: changing d's size afterwards can leave _buffer dangling. With
  // _release false, DDS does not free memory the vector owns.
  info->d._buffer = d->data();
  info->d._length = info->d._maximum = static_cast<uint32_t>(d->size());
  info->d._release = false;
  info->binning_x = 0;
  info->binning_y = 0;
  info->roi = sensor_msgs_msg_dds__RegionOfInterest_{0, 0, 0, 0, false};
}

}  // namespace depthscope::ros2_publish
