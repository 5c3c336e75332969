#include "capture/points/point_cloud.h"

#include <algorithm>
#include <iterator>

#include "capture/points/calibration_lens.h"
#include "imaging/depth_points.h"
#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace depthscope {

namespace {

void PutColour(const uint8_t* pixel, ColourOrder order, uint8_t* rgb) {
  const bool bgra = order == ColourOrder::kBgra;
  rgb[0] = pixel[bgra ? 2 : 0];
  rgb[1] = pixel[1];
  rgb[2] = pixel[bgra ? 0 : 2];
}

// Registered: depth pixel (u, v) lies on colour pixel (u * Wc / Wd, v * Hc / Hd).
void ColoursOnTheSameGrid(const DepthPicture& depth, const ColourPicture& colour,
                          PointCloud* cloud) {
  cloud->rgb.resize(cloud->xyz.size());
  uint8_t* out = cloud->rgb.data();
  for (uint32_t v = 0; v < depth.height; ++v) {
    const auto* row = reinterpret_cast<const uint16_t*>(depth.samples + v * depth.pitch);
    const uint8_t* colourRow =
        colour.pixels +
        static_cast<size_t>(uint64_t{v} * colour.height / depth.height) * colour.pitch;
    for (uint32_t u = 0; u < depth.width; ++u) {
      if (row[u] == 0) continue;
      const size_t x = static_cast<size_t>(uint64_t{u} * colour.width / depth.width);
      PutColour(colourRow + 4 * x, colour.order, out);
      out += 3;
    }
  }
}

void ColoursThroughTheTransform(const StreamCalibration& depthCalibration,
                                const StreamCalibration& colourCalibration,
                                const ColourPicture& colour, PointCloud* cloud) {
  imaging::RigidTransform toColour;
  std::copy(std::begin(depthCalibration.rotation), std::end(depthCalibration.rotation),
            toColour.rotation.begin());
  std::copy(std::begin(depthCalibration.translation), std::end(depthCalibration.translation),
            toColour.translation.begin());
  const size_t count = cloud->Count();
  std::vector<uint32_t> colours(count);
  imaging::ColourOfPoints(cloud->xyz.data(), count, toColour, LensOf(colourCalibration),
                          colour.pixels, colour.pitch, colours.data());
  cloud->rgb.resize(3 * count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t pixel[4];
    for (int b = 0; b < 4; ++b) pixel[b] = static_cast<uint8_t>(colours[i] >> (8 * b));
    PutColour(pixel, colour.order, &cloud->rgb[3 * i]);
  }
}

}  // namespace

StreamCalibration CalibrationAtSize(const StreamCalibration& calibration, uint32_t width,
                                    uint32_t height) {
  if (calibration.width == width && calibration.height == height) return calibration;
  return ScaledCalibration(calibration, width, height);
}

PointCloud BuildPointCloud(const StreamCalibration& depthCalibration, const DepthPicture& depth,
                           float metresPerUnit, const ColourPicture* colour,
                           const std::optional<StreamCalibration>& colourCalibration) {
  PointCloud cloud;
  if (depth.samples == nullptr || depth.width == 0 || depth.height == 0) return cloud;
  const StreamCalibration sized = CalibrationAtSize(depthCalibration, depth.width, depth.height);
  const imaging::RayTable rays(LensOf(sized));
  if (rays.Width() == 0) return cloud;
  const float unit = metresPerUnit > 0 ? metresPerUnit : sized.metresPerUnit;
  cloud.xyz.resize(3 * static_cast<size_t>(depth.width) * depth.height);
  const size_t count =
      imaging::DepthToPoints(rays, depth.samples, depth.pitch, unit, cloud.xyz.data());
  cloud.xyz.resize(3 * count);
  if (colour == nullptr || colour->pixels == nullptr || colour->width == 0 || colour->height == 0)
    return cloud;
  if ((sized.flags & kCalibrationRegistered) != 0) {
    ColoursOnTheSameGrid(depth, *colour, &cloud);
  } else if (colourCalibration) {
    ColoursThroughTheTransform(sized,
                               CalibrationAtSize(*colourCalibration, colour->width, colour->height),
                               *colour, &cloud);
  }
  return cloud;
}

}  // namespace depthscope
