// The 3D view's points of a depth frame and their colours: the frame through its calibration
// (imaging::DepthToPoints), each point coloured by the colour stream's pixel at the same place
// when depth lies on the colour grid (kCalibrationRegistered), else by the panel's depth
// colouring. Allocates when the calibration or the frame size change, then reuses its buffers.
// Runs on the caller's thread; no OpenGL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "capture/points/calibration_lens.h"
#include "imaging/depth_points.h"
#include "panel/depth_colouring.h"
#include "panel/panel_state.h"
#include "runtime/cam_records.h"

namespace depthscope::panel {

// A frame's pixels, lent for one call.
struct Frame3dInput {
  const uint16_t* depth = nullptr;  // depthWidth x depthHeight samples
  int32_t depthWidth = 0;
  int32_t depthHeight = 0;
  const uint8_t* colourRgba = nullptr;  // colourWidth x colourHeight x 4; may be null
  int32_t colourWidth = 0;
  int32_t colourHeight = 0;
};

class View3dPoints {
 public:
  // The points of `frame` (its depth size must be the calibration's) into Points and Colours.
  // Returns the count; 0, and nothing kept, without a usable calibration or frame.
  size_t Make(const Frame3dInput& frame, const StreamCalibration& depthCalibration,
              const ColouringSetting& colouring, double samplesPerMetre);

  size_t Count() const { return count_; }
  const float* Points() const { return points_.data(); }       // x, y, z per point
  const uint32_t* Colours() const { return colours_.data(); }  // R, G, B, A bytes per point
  // The lens the points were made through; width 0 before a Make that succeeded.
  const imaging::PinholeLens& Lens() const { return lens_; }

 private:
  void ColourFromColourStream(const Frame3dInput& frame);
  void ColourFromDepth(const Frame3dInput& frame, const ColouringSetting& colouring,
                       double samplesPerMetre);

  imaging::PinholeLens lens_{};
  std::optional<imaging::RayTable> rays_;
  std::vector<float> points_;
  std::vector<uint32_t> colours_;
  std::vector<int32_t> colourColumns_;  // the colour column of each depth column
  std::vector<uint8_t> picture_;        // the depth colouring's picture, 4 bytes a sample at most
  size_t count_ = 0;
};

}  // namespace depthscope::panel
