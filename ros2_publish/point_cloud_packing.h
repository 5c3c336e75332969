// A depth frame as PointCloud2's data: one 16-byte point per depth sample with a reading (x, y, z
// float32 metres in the depth camera's optical frame, then `rgb`, a float32 holding the bytes
// 0x00RRGGBB, as ROS tools read it), in row-major order of the pixels. Colour comes from the last
// colour frame kept: on the same pixel grid when depth is registered to colour, else seen by the
// colour camera through the calibrations; black without either.
//
// Keeps its buffers (the ray table, the points, the kept colour) from frame to frame: nothing is
// allocated per frame once the sizes settle. One thread at a time; never blocks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "imaging/depth_points.h"
#include "ros2_publish/ros2_frames.h"
#include "runtime/cam_records.h"

namespace depthscope::ros2_publish {

// The fields of each point, in order: x, y, z, rgb at offsets 0, 4, 8, 12.
inline constexpr uint32_t kPointStep = 16;
inline constexpr uint8_t kPointFieldFloat32 = 7;  // sensor_msgs/PointField FLOAT32

class PointCloudPacking {
 public:
  // A copy of `colour` (as BGRA) for the points of the depth frames after it.
  void KeepColour(const ColourFrame& colour);

  // The points of `depth` through `depthCalibration` at `metresPerUnit`, coloured with
  // `colourCalibration` (none: only a registered depth is coloured), into `data`; returns the
  // number of points (0 when the calibration has no lens).
  uint32_t Pack(const DepthFrame& depth, const StreamCalibration& depthCalibration,
                float metresPerUnit, const std::optional<StreamCalibration>& colourCalibration,
                std::vector<uint8_t>* data);

 private:
  std::unique_ptr<imaging::RayTable> rays;
  StreamCalibration raysFor{};  // the sized calibration the table was made for
  std::vector<float> xyz;
  std::vector<uint32_t> colours;  // BGRA per point
  std::vector<uint8_t> keptBgra;  // rows packed
  uint32_t keptWidth = 0;
  uint32_t keptHeight = 0;
};

}  // namespace depthscope::ros2_publish
