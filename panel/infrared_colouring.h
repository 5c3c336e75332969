// The panel's colourings on infrared shown in the colour picture's place (--ir): the map chosen
// for depth colours the infrared picture too, over the infrared frame's own range, since the
// depth range (metres) means nothing for light. Runs on the caller's thread; writes only into
// the buffers given.
#pragma once

#include <cstdint>

#include "panel/depth_colouring.h"
#include "panel/panel_state.h"

namespace depthscope::panel {

// Whether `setting` gives infrared a picture of the panel's own: linear grey and turbo do;
// banded grey (depth's banding) leaves the viewer's grey infrared picture as it is.
bool ColoursInfrared(const ColouringSetting& setting);

// The frame's smallest and largest non-zero value (0: no light, drawn as no reading); 0..0 for a
// frame without one.
SampleRange InfraredRange(const uint16_t* values, int32_t width, int32_t height);

// Colours width x height values over `range` into `output` (KindOf(setting.map) bytes a value,
// packed rows): linear grey from dim (smallest) to bright (largest), 0 black; turbo from blue
// (smallest) to dark red (largest), 0 black. Nothing for banded grey.
void ColourInfrared(const ColouringSetting& setting, const SampleRange& range,
                    const uint16_t* values, int32_t width, int32_t height, uint8_t* output);

}  // namespace depthscope::panel
