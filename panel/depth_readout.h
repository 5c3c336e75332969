// The depth under the window pointer: which picture it is over, which depth sample that shows,
// and the sample in metres.
#pragma once

#include <cstdint>

#include "panel/panel_state.h"

namespace depthscope::panel {

// A picture's place in the window, in window pixels (top left corner and drawn size).
struct PictureRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// Where the viewer draws its pictures and how they are turned.
struct PictureLayout {
  PictureRect depth;
  PictureRect colour;
  bool mirrorHorizontal = false;
  bool mirrorVertical = false;
};

// The viewer's layout: the depth picture at the top left, the colour picture beside it, both
// 320 x 240, in a window and in full screen alike.
PictureLayout ViewerLayout(bool mirrorHorizontal, bool mirrorVertical);

// The depth frame the readout looks into: width x height packed samples (borrowed).
struct DepthFrameView {
  const uint16_t* samples = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// The readout at window pixel (pointerX, pointerY): over the depth picture, the sample it
// shows there; over the colour picture, the depth sample at the same relative position of the
// scene. Both pictures are mirrored alike, so the picture's mirroring is undone first. Over
// nothing, for an empty frame, or on a 0 sample: no reading. `samplesPerMetre` converts the raw
// value (1000 for millimetres).
Readout LookUpReadout(const PictureLayout& layout, const DepthFrameView& frame, float pointerX,
                      float pointerY, double samplesPerMetre);

// Infrared shown in the colour picture's place (borrowed): width x height values, 8-bit ones
// widened, and their bits (8 or 16).
struct InfraredFrameView {
  const uint16_t* values = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int bits = 0;
};

// LookUpReadout, except that over the colour picture's place, where `infrared` is shown, the
// readout is the infrared value under the pointer (kInfraredPicture; mirrored as the pictures
// are). Without an infrared frame, LookUpReadout's.
Readout LookUpReadoutWithInfrared(const PictureLayout& layout, const DepthFrameView& depth,
                                  const InfraredFrameView& infrared, float pointerX, float pointerY,
                                  double samplesPerMetre);

}  // namespace depthscope::panel
