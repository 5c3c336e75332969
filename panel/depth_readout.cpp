#include "panel/depth_readout.h"

#include <cmath>

namespace depthscope::panel {

namespace {

constexpr float kPictureWidth = 320.0f;
constexpr float kPictureHeight = 240.0f;

bool Contains(const PictureRect& rect, float x, float y) {
  return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

// The frame index along one side for a relative position 0..1 on the picture, mirrored or not.
int32_t SampleIndex(float relative, int32_t size, bool mirrored) {
  int32_t index = static_cast<int32_t>(std::floor(relative * static_cast<float>(size)));
  if (index < 0) index = 0;
  if (index >= size) index = size - 1;
  return mirrored ? size - 1 - index : index;
}

}  // namespace

PictureLayout ViewerLayout(bool mirrorHorizontal, bool mirrorVertical) {
  PictureLayout layout;
  layout.depth = {0.0f, 0.0f, kPictureWidth, kPictureHeight};
  layout.colour = {kPictureWidth, 0.0f, kPictureWidth, kPictureHeight};
  layout.mirrorHorizontal = mirrorHorizontal;
  layout.mirrorVertical = mirrorVertical;
  return layout;
}

Readout LookUpReadout(const PictureLayout& layout, const DepthFrameView& frame, float pointerX,
                      float pointerY, double samplesPerMetre) {
  Readout readout;
  const PictureRect* rect = nullptr;
  if (Contains(layout.depth, pointerX, pointerY)) {
    readout.over = Readout::Over::kDepthPicture;
    rect = &layout.depth;
  } else if (Contains(layout.colour, pointerX, pointerY)) {
    readout.over = Readout::Over::kColourPicture;
    rect = &layout.colour;
  }
  if (rect == nullptr || frame.samples == nullptr || frame.width <= 0 || frame.height <= 0) {
    readout.over = rect == nullptr ? Readout::Over::kNothing : readout.over;
    return readout;
  }
  const float relativeX = (pointerX - rect->x) / rect->width;
  const float relativeY = (pointerY - rect->y) / rect->height;
  readout.sampleX = SampleIndex(relativeX, frame.width, layout.mirrorHorizontal);
  readout.sampleY = SampleIndex(relativeY, frame.height, layout.mirrorVertical);
  readout.raw = frame.samples[static_cast<size_t>(readout.sampleY) * frame.width + readout.sampleX];
  readout.hasReading = readout.raw != 0 && samplesPerMetre > 0.0;
  if (readout.hasReading) readout.metres = readout.raw / samplesPerMetre;
  return readout;
}

Readout LookUpReadoutWithInfrared(const PictureLayout& layout, const DepthFrameView& depth,
                                  const InfraredFrameView& infrared, float pointerX, float pointerY,
                                  double samplesPerMetre) {
  Readout readout = LookUpReadout(layout, depth, pointerX, pointerY, samplesPerMetre);
  if (!Contains(layout.colour, pointerX, pointerY) || Contains(layout.depth, pointerX, pointerY) ||
      infrared.values == nullptr || infrared.width <= 0 || infrared.height <= 0) {
    return readout;
  }
  const PictureRect& rect = layout.colour;
  readout = Readout{};
  readout.over = Readout::Over::kInfraredPicture;
  readout.sampleX =
      SampleIndex((pointerX - rect.x) / rect.width, infrared.width, layout.mirrorHorizontal);
  readout.sampleY =
      SampleIndex((pointerY - rect.y) / rect.height, infrared.height, layout.mirrorVertical);
  readout.infrared =
      infrared.values[static_cast<size_t>(readout.sampleY) * infrared.width + readout.sampleX];
  readout.infraredBits = infrared.bits;
  return readout;
}

}  // namespace depthscope::panel
