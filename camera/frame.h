// One frame of a Camera or Recording: its depth and colour images as views, when each was
// taken, and what a depth sample is worth.
//
// Ownership: a Frame lends its pixels from the sequence that made it; they stay valid until that
// sequence moves to its next frame, closes or is destroyed. Copy the pixels to keep them longer.
#pragma once

#include <chrono>
#include <cstdint>

#include "depthscope/camera/colour_view.h"
#include "depthscope/camera/depth_view.h"

namespace depthscope {

using FrameTime = std::chrono::system_clock::time_point;

class Frame {
 public:
  Frame() = default;
  Frame(DepthView depth, FrameTime depthTime, ColourView colour, FrameTime colourTime,
        int64_t index, double metresPerSample)
      : depth(depth),
        colour(colour),
        depthTime(depthTime),
        colourTime(colourTime),
        index(index),
        metresPerSample(metresPerSample) {}

  // Empty when the stream is not read.
  const DepthView& Depth() const { return depth; }
  const ColourView& Colour() const { return colour; }

  // When each image was taken, on the wall clock: the runtime's capture time (a recording's
  // stamps, vcam's clock), or the moment it was fetched for a camera whose clock is its own;
  // the epoch for a stream not read.
  FrameTime DepthTime() const { return depthTime; }
  FrameTime ColourTime() const { return colourTime; }
  // The frame's time: its depth image's, else (colour alone) its colour image's.
  FrameTime Time() const { return depth.Empty() ? colourTime : depthTime; }
  double SecondsSinceEpoch() const {
    return std::chrono::duration<double>(Time().time_since_epoch()).count();
  }

  // Frames delivered before this one.
  int64_t Index() const { return index; }
  // Metres per depth sample: kMetresPerMillimetre from the cameras and vcam, a recording's own
  // unit when played back (1/5000 m in the TUM sequences).
  double MetresPerSample() const { return metresPerSample; }
  // The depth at column `x`, row `y` in metres; 0 where there is no reading.
  double MetresAt(int32_t x, int32_t y) const { return depth.At(x, y) * metresPerSample; }

 private:
  DepthView depth;
  ColourView colour;
  FrameTime depthTime{};
  FrameTime colourTime{};
  int64_t index = 0;
  double metresPerSample = 0;
};

}  // namespace depthscope
