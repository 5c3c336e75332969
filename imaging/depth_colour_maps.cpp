// Fast depth colour maps. For now they call the scalar references.
#include "imaging/depth_colour_maps.h"

namespace depthscope::imaging {

void depthToGrayBetween(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                        bool invert, uint16_t smallest, uint16_t largest) {
  reference::depthToGrayBetween(output, input, width, height, invert, smallest, largest);
}

void depthToLinearGray(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                       uint16_t nearSample, uint16_t farSample) {
  reference::depthToLinearGray(output, input, width, height, nearSample, farSample);
}

void depthToTurbo(uint8_t* output, const uint16_t* input, int32_t width, int32_t height,
                  uint16_t nearSample, uint16_t farSample) {
  reference::depthToTurbo(output, input, width, height, nearSample, farSample);
}

bool DepthReadingExtremes(const uint16_t* input, int32_t width, int32_t height, uint16_t* smallest,
                          uint16_t* largest) {
  return reference::DepthReadingExtremes(input, width, height, smallest, largest);
}

}  // namespace depthscope::imaging
