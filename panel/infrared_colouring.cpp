/*
 * Draws infrared values with the kernels made for depth: InfraredRange finds the ends of the
 * frame's values, and ColourInfrared spreads the chosen map between them.
 */
#include "panel/infrared_colouring.h"

#include "imaging/depth_colour_maps.h"

namespace depthscope::panel {

bool ColoursInfrared(const ColouringSetting& setting) {
  return setting.map != ColourMap::kBandedGrey;
}

SampleRange InfraredRange(const uint16_t* values, int32_t width, int32_t height) {
  SampleRange range;
  if (values == nullptr ||
      !imaging::DepthReadingExtremes(values, width, height, &range.nearSample, &range.farSample)) {
    // A fresh range, so that nothing a failed search may have left in the ends gets out.
    return {};
  }
  return range;
}

void ColourInfrared(const ColouringSetting& setting, const SampleRange& range,
                    const uint16_t* values, int32_t width, int32_t height, uint8_t* output) {
  if (values == nullptr || width <= 0 || height <= 0) return;
  switch (setting.map) {
    case ColourMap::kBandedGrey:
      return;
    case ColourMap::kLinearGrey: {
      // Depth's linear grey puts the smallest value brightest (near); light is the other way.
      imaging::depthToLinearGray(output, values, width, height, range.nearSample, range.farSample);
      // Widened before the multiplication, so that the product is not formed in 32 bits.
      const size_t count = static_cast<size_t>(width) * height;
      for (size_t i = 0; i < count; ++i) {
        // Turns 1..255 round to 255..1 (255 becomes 1, 56 becomes 200); 0 is left alone, as it
        // stands for no light.
        if (output[i] != 0) output[i] = static_cast<uint8_t>(256 - output[i]);
      }
      return;
    }
    case ColourMap::kTurbo:
      imaging::depthToTurbo(output, values, width, height, range.nearSample, range.farSample);
      return;
  }
}

}  // namespace depthscope::panel
