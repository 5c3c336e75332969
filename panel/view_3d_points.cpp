/*
 * Turns one depth frame into two parallel arrays, points and colours, of which the first count_
 * entries are valid. Make checks the frame against its calibration, rebuilds the ray table and
 * buffers only when the lens changed, has DepthToPoints fill the points, then picks one of two
 * colouring passes. Both passes walk the depth samples again in the same order and skip the same
 * zeros, which is what keeps colour i with point i.
 */
#include "panel/view_3d_points.h"

#include <cstring>

#include "runtime/cam_labels.h"

namespace depthscope::panel {

namespace {

bool SameLens(const imaging::PinholeLens& a, const imaging::PinholeLens& b) {
  return a.width == b.width && a.height == b.height && a.fx == b.fx && a.fy == b.fy &&
         a.cx == b.cx && a.cy == b.cy && a.distortion == b.distortion;
}

}  // namespace

size_t View3dPoints::Make(const Frame3dInput& frame, const StreamCalibration& depthCalibration,
                          const ColouringSetting& colouring, double samplesPerMetre) {
  // Cleared first, so that each early return leaves Count() at 0 even though the buffers still
  // hold the previous frame's data.
  count_ = 0;
  const imaging::PinholeLens lens = LensOf(depthCalibration);
  if (frame.depth == nullptr || frame.depthWidth <= 0 || frame.depthHeight <= 0 ||
      lens.width != static_cast<uint32_t>(frame.depthWidth) ||
      lens.height != static_cast<uint32_t>(frame.depthHeight) ||
      depthCalibration.metresPerUnit <= 0.0f) {
    return 0;
  }
  // The buffers are sized for a frame in which every sample has a reading: 640x480 gives 307200
  // colours and 921600 floats. The passes below write into them without bounds checks, and rely on
  // the frame size having matched the lens above.
  if (!rays_ || !SameLens(lens, lens_)) {
    rays_.emplace(lens);
    lens_ = lens;
    const size_t pixels = static_cast<size_t>(frame.depthWidth) * frame.depthHeight;
    points_.assign(pixels * 3, 0.0f);
    colours_.assign(pixels, 0);
    picture_.assign(pixels * 4, 0);
  }
  if (rays_->Width() == 0) return 0;
  count_ = imaging::DepthToPoints(*rays_, reinterpret_cast<const uint8_t*>(frame.depth),
                                  static_cast<size_t>(frame.depthWidth) * 2,
                                  depthCalibration.metresPerUnit, points_.data());
  const bool registered = (depthCalibration.flags & kCalibrationRegistered) != 0;
  if (registered && frame.colourRgba != nullptr && frame.colourWidth > 0 &&
      frame.colourHeight > 0) {
    ColourFromColourStream(frame);
  } else {
    ColourFromDepth(frame, colouring, samplesPerMetre);
  }
  return count_;
}

// DepthToPoints keeps the readings in row-major order: the same walk gives each its pixel.
void View3dPoints::ColourFromColourStream(const Frame3dInput& frame) {
  const auto* colour = reinterpret_cast<const uint32_t*>(frame.colourRgba);
  // Divisions once per column, not per pixel.
  colourColumns_.resize(static_cast<size_t>(frame.depthWidth));
  for (int32_t u = 0; u < frame.depthWidth; ++u) {
    // With depth 320 wide and colour 640 wide, column 5 maps to 10. As u is below depthWidth the
    // result stays below colourWidth, and the 64-bit product cannot overflow.
    colourColumns_[u] =
        static_cast<int32_t>(static_cast<int64_t>(u) * frame.colourWidth / frame.depthWidth);
  }
  size_t point = 0;
  for (int32_t v = 0; v < frame.depthHeight; ++v) {
    // Pixel x of a grid `step` times smaller is pixel step * x of the larger, (0, 0) in place.
    const int64_t colourRow = static_cast<int64_t>(v) * frame.colourHeight / frame.depthHeight;
    const uint16_t* row = frame.depth + static_cast<size_t>(v) * frame.depthWidth;
    const uint32_t* colourLine = colour + colourRow * frame.colourWidth;
    for (int32_t u = 0; u < frame.depthWidth; ++u) {
      // A zero sample made no point, so it must not use up a colour either, or all later colours
      // would shift.
      if (row[u] == 0) continue;
      colours_[point++] = colourLine[colourColumns_[u]] | 0xff000000u;
    }
  }
}

void View3dPoints::ColourFromDepth(const Frame3dInput& frame, const ColouringSetting& colouring,
                                   double samplesPerMetre) {
  const SampleRange range =
      ResolveRange(colouring, frame.depth, frame.depthWidth, frame.depthHeight, samplesPerMetre);
  ColourDepth(colouring, range, frame.depth, frame.depthWidth, frame.depthHeight, picture_.data());
  const bool grey = KindOf(colouring.map) == PictureKind::kGrey;
  const size_t pixels = static_cast<size_t>(frame.depthWidth) * frame.depthHeight;
  size_t point = 0;
  // The picture holds one byte a sample for a grey map and four otherwise, hence the two ways of
  // indexing it. A grey of 0x40 becomes 0x404040, and the last step sets the top byte to make it
  // opaque.
  for (size_t i = 0; i < pixels; ++i) {
    if (frame.depth[i] == 0) continue;
    uint32_t rgba = 0;
    if (grey) {
      const uint32_t g = picture_[i];
      rgba = g | (g << 8) | (g << 16);
    } else {
      std::memcpy(&rgba, &picture_[i * 4], 4);
    }
    colours_[point++] = rgba | 0xff000000u;
  }
}

}  // namespace depthscope::panel
