// A depth frame as points in metres with, when the colour stream's calibration allows it, each
// point's colour: what the PLY export, the panel's snapshot and the Python module write.
//
// Synchronous, on the caller's thread; allocates the cloud and, per call, a ray table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/cam_records.h"

namespace depthscope {

// The points of one depth frame in row-major order of their pixels (samples of 0 left out), and
// their colours as red, green, blue bytes; `rgb` is empty when the colour is not known.
struct PointCloud {
  std::vector<float> xyz;
  std::vector<uint8_t> rgb;
  size_t Count() const { return xyz.size() / 3; }
};

// A depth frame: 16-bit samples in host order, rows `pitch` bytes apart.
struct DepthPicture {
  const uint8_t* samples = nullptr;
  size_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Which byte of a 4-byte colour pixel holds red: BGRA (the runtime's) or RGBA (the viewer's).
enum class ColourOrder { kBgra, kRgba };

struct ColourPicture {
  const uint8_t* pixels = nullptr;
  size_t pitch = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  ColourOrder order = ColourOrder::kBgra;
};

// The calibration made for `width` x `height` pixels, resized when the frame is not the size it
// names (scaled about pixel (0, 0), as the half-size profiles are).
StreamCalibration CalibrationAtSize(const StreamCalibration& calibration, uint32_t width,
                                    uint32_t height);

// The points of `depth` through `depthCalibration`, with `metresPerUnit` (0: the calibration's).
// Colours: with `colour` and depth registered to colour, the colour pixel on the same spot of
// the colour grid; with `colour` and its calibration, the pixel the colour camera sees each
// point at (black where it sees none); otherwise none.
PointCloud BuildPointCloud(const StreamCalibration& depthCalibration, const DepthPicture& depth,
                           float metresPerUnit, const ColourPicture* colour,
                           const std::optional<StreamCalibration>& colourCalibration);

}  // namespace depthscope
