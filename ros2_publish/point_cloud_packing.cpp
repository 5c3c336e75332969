/*
 * Turns depth frames into coloured point data. KeepColour stores a colour frame as tightly packed
 * BGRA, and later Pack calls draw on that copy until another replaces it. Pack fits the
 * calibration to the frame size, reuses or rebuilds the rays, fills xyz, finds one colour per
 * point, then interleaves both into the output. The work buffers are members shared between calls,
 * so calls must not overlap.
 */
#include "ros2_publish/point_cloud_packing.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "capture/points/calibration_lens.h"
#include "capture/points/point_cloud.h"
#include "runtime/cam_labels.h"

namespace depthscope::ros2_publish {

void PointCloudPacking::KeepColour(const ColourFrame& colour) {
  keptWidth = colour.width;
  keptHeight = colour.height;
  // Widening to size_t before multiplying keeps the byte count from wrapping at 32 bits.
  keptBgra.resize(size_t{colour.width} * colour.height * 4);
  uint8_t* to = keptBgra.data();
  for (uint32_t v = 0; v < colour.height; ++v) {
    const uint8_t* row = colour.pixels + v * colour.pitch;
    for (uint32_t u = 0; u < colour.width; ++u, to += 4) {
      switch (colour.layout) {
        case ColourLayout::kBgra:
          std::memcpy(to, row + 4 * u, 4);
          break;
        case ColourLayout::kRgba:
          // Red and blue swap places and alpha becomes opaque: R, G, B of 10, 20, 30 is stored as
          // 30, 20, 10, 255.
          to[0] = row[4 * u + 2], to[1] = row[4 * u + 1], to[2] = row[4 * u], to[3] = 255;
          break;
        case ColourLayout::kRgb:
          to[0] = row[3 * u + 2], to[1] = row[3 * u + 1], to[2] = row[3 * u], to[3] = 255;
          break;
      }
    }
  }
}

uint32_t PointCloudPacking::Pack(const DepthFrame& depth, const StreamCalibration& depthCalibration,
                                 float metresPerUnit,
                                 const std::optional<StreamCalibration>& colourCalibration,
                                 std::vector<uint8_t>* data) {
  const StreamCalibration sized = CalibrationAtSize(depthCalibration, depth.width, depth.height);
  // A lens seen before keeps its rays: working them out is the costly part.
  if (!rays || std::memcmp(&raysFor, &sized, sizeof sized) != 0) {
    rays = std::make_unique<imaging::RayTable>(LensOf(sized));
    // The key is the calibration already fitted to the frame, so a change of resolution rebuilds
    // the table too. It is set only after the table exists, so the two stay a pair.
    raysFor = sized;
  }
  data->clear();
  if (rays->Width() == 0) return 0;
  xyz.resize(3 * size_t{depth.width} * depth.height);
  const size_t count =
      imaging::DepthToPoints(*rays, depth.samples, depth.pitch, metresPerUnit, xyz.data());
  // Zero is black, and stays for every point that neither branch below colours.
  colours.assign(count, 0);
  if (keptWidth != 0 && keptHeight != 0) {
    if ((sized.flags & kCalibrationRegistered) != 0) {
      // Registered: depth pixel (u, v) lies on colour pixel (u * Wc / Wd, v * Hc / Hd).
      size_t i = 0;
      for (uint32_t v = 0; v < depth.height; ++v) {
        const uint8_t* row = depth.samples + v * depth.pitch;
        // Working in 64 bits keeps the product from overflowing. With 480 depth rows on 1080
        // colour rows, v = 100 gives 100 * 1080 / 480 = 225; as v is below the depth height, y is
        // below keptHeight.
        const size_t y = static_cast<size_t>(uint64_t{v} * keptHeight / depth.height);
        for (uint32_t u = 0; u < depth.width; ++u) {
          uint16_t sample;
          std::memcpy(&sample, row + 2 * u, 2);
          // Samples without a reading have no point, so i must not advance here; otherwise every
          // later point would take the colour of a neighbour.
          if (sample == 0) continue;
          const size_t x = static_cast<size_t>(uint64_t{u} * keptWidth / depth.width);
          std::memcpy(&colours[i++], &keptBgra[4 * (y * keptWidth + x)], 4);
        }
      }
    } else if (colourCalibration) {
      imaging::RigidTransform toColour;
      std::copy(std::begin(sized.rotation), std::end(sized.rotation), toColour.rotation.begin());
      std::copy(std::begin(sized.translation), std::end(sized.translation),
                toColour.translation.begin());
      imaging::ColourOfPoints(xyz.data(), count, toColour,
                              LensOf(CalibrationAtSize(*colourCalibration, keptWidth, keptHeight)),
                              keptBgra.data(), size_t{keptWidth} * 4, colours.data());
    }
  }
  data->resize(count * kPointStep);
  uint8_t* to = data->data();
  for (size_t i = 0; i < count; ++i, to += kPointStep) {
    std::memcpy(to, &xyz[3 * i], 12);
    // BGRA bytes read as a little-endian word are 0xAARRGGBB; rgb wants 0x00RRGGBB.
    uint32_t bgra;
    std::memcpy(&bgra, &colours[i], 4);
    const uint32_t rgb = bgra & 0x00ffffffu;
    std::memcpy(to + 12, &rgb, 4);
  }
  return static_cast<uint32_t>(count);
}

}  // namespace depthscope::ros2_publish
