// The depth picture's colouring: the range a setting gives for a frame, the picture it makes
// through the imaging colour maps, and the legend beside it (a ramp of samples through the same
// kernel). Runs on the caller's thread; writes only into the buffers given.
#pragma once

#include <cstdint>

#include "panel/panel_state.h"

namespace depthscope::panel {

// The samples the colouring spans, nearest first.
struct SampleRange {
  uint16_t nearSample = 0;
  uint16_t farSample = 0;
};

// The picture a map makes: one grey byte or four RGBA bytes per sample.
enum class PictureKind : int { kGrey = 1, kColourAlpha = 4 };
PictureKind KindOf(ColourMap map);

// The viewer's own picture: banded grey over the frame's extremes. The panel leaves the
// viewer's picture alone then.
bool IsViewerPicture(const ColouringSetting& setting);

// Metres to samples, rounded and clamped to 0..65535.
uint16_t MetresToSamples(double metres, double samplesPerMetre);

// The range for a frame. Automatic: banded grey spans the frame's smallest and largest sample
// (as the viewer's picture); the linear and turbo maps span the smallest and largest reading
// (non-zero sample), 0..0 for a frame without one. Fixed: near and far converted to samples.
SampleRange ResolveRange(const ColouringSetting& setting, const uint16_t* samples, int32_t width,
                         int32_t height, double samplesPerMetre);

// Colours width x height samples over `range` into `output` (KindOf(setting.map) bytes per
// sample, packed rows). Banded grey is the viewer's grey (inverted: near bright).
void ColourDepth(const ColouringSetting& setting, const SampleRange& range, const uint16_t* samples,
                 int32_t width, int32_t height, uint8_t* output);

// The legend for `range`: Legend::kSteps samples from near to far through ColourDepth, as RGBA,
// with the ends in metres.
Legend MakeLegend(const ColouringSetting& setting, const SampleRange& range,
                  double samplesPerMetre);

}  // namespace depthscope::panel
