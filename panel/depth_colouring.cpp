#include "panel/depth_colouring.h"

#include <array>
#include <cmath>

#include "imaging/depth_colour_maps.h"
#include "imaging/image_ops.h"

namespace depthscope::panel {

PictureKind KindOf(ColourMap map) {
  return map == ColourMap::kTurbo ? PictureKind::kColourAlpha : PictureKind::kGrey;
}

bool IsViewerPicture(const ColouringSetting& setting) {
  return setting.map == ColourMap::kBandedGrey && setting.range.automatic;
}

uint16_t MetresToSamples(double metres, double samplesPerMetre) {
  const double samples = std::round(metres * samplesPerMetre);
  // NaN and negatives give 0.
  if (!(samples > 0.0)) return 0;
  if (samples >= 65535.0) return 65535;
  return static_cast<uint16_t>(samples);
}

SampleRange ResolveRange(const ColouringSetting& setting, const uint16_t* samples, int32_t width,
                         int32_t height, double samplesPerMetre) {
  SampleRange range;
  if (!setting.range.automatic) {
    range.nearSample = MetresToSamples(setting.range.nearMetres, samplesPerMetre);
    range.farSample = MetresToSamples(setting.range.farMetres, samplesPerMetre);
    return range;
  }
  if (samples == nullptr || width <= 0 || height <= 0) return range;
  if (setting.map == ColourMap::kBandedGrey) {
    const size_t count = static_cast<size_t>(width) * height;
    range.nearSample = samples[0];
    range.farSample = samples[0];
    for (size_t i = 1; i < count; ++i) {
      if (samples[i] < range.nearSample) range.nearSample = samples[i];
      if (samples[i] > range.farSample) range.farSample = samples[i];
    }
    return range;
  }
  if (!imaging::DepthReadingExtremes(samples, width, height, &range.nearSample, &range.farSample)) {
    range = {};
  }
  return range;
}

void ColourDepth(const ColouringSetting& setting, const SampleRange& range, const uint16_t* samples,
                 int32_t width, int32_t height, uint8_t* output) {
  switch (setting.map) {
    case ColourMap::kBandedGrey:
      if (setting.range.automatic) {
        // Exactly the viewer's picture.
        imaging::depthToGray(output, samples, width, height, true);
      } else {
        imaging::depthToGrayBetween(output, samples, width, height, true, range.nearSample,
                                    range.farSample);
      }
      return;
    case ColourMap::kLinearGrey:
      imaging::depthToLinearGray(output, samples, width, height, range.nearSample, range.farSample);
      return;
    case ColourMap::kTurbo:
      imaging::depthToTurbo(output, samples, width, height, range.nearSample, range.farSample);
      return;
  }
}

Legend MakeLegend(const ColouringSetting& setting, const SampleRange& range,
                  double samplesPerMetre) {
  Legend legend;
  legend.nearSample = range.nearSample;
  legend.farSample = range.farSample;
  if (samplesPerMetre > 0.0) {
    legend.nearMetres = range.nearSample / samplesPerMetre;
    legend.farMetres = range.farSample / samplesPerMetre;
  }
  std::array<uint16_t, Legend::kSteps> ramp{};
  const double span = static_cast<double>(range.farSample) - range.nearSample;
  for (int32_t i = 0; i < Legend::kSteps; ++i) {
    ramp[i] = static_cast<uint16_t>(
        std::lround(range.nearSample + span * i / static_cast<double>(Legend::kSteps - 1)));
  }
  // The ramp is a frame of its own: banded grey over the frame's extremes is the frame's
  // range, which the ramp spans, so the fixed-range kernel with the same ends is the same.
  ColouringSetting fixed = setting;
  fixed.range.automatic = false;
  std::array<uint8_t, Legend::kSteps * 4> coloured{};
  ColourDepth(fixed, range, ramp.data(), Legend::kSteps, 1, coloured.data());
  legend.pixels.resize(static_cast<size_t>(Legend::kSteps) * 4);
  if (KindOf(setting.map) == PictureKind::kColourAlpha) {
    legend.pixels.assign(coloured.begin(), coloured.end());
  } else {
    for (int32_t i = 0; i < Legend::kSteps; ++i) {
      const uint8_t grey = coloured[i];
      legend.pixels[i * 4 + 0] = grey;
      legend.pixels[i * 4 + 1] = grey;
      legend.pixels[i * 4 + 2] = grey;
      legend.pixels[i * 4 + 3] = 255;
    }
  }
  return legend;
}

}  // namespace depthscope::panel
