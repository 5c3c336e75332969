// --aligned-depth, checked before the window opens: the depth stream read as the run will read
// it, asked to lie on the colour stream's pixel grid, and refused unless its calibration then
// says it does (depth that lies there already is taken as it is).
#pragma once

#include <optional>
#include <string>

#include "pipeline/frame_source.h"

namespace depthscope {

// One line naming the device when its depth cannot be laid on the colour grid; none when it
// can, or when the depth stream cannot be read at all (the run reports that). `fileName` as
// DepthColourSource's. Blocking: opens the device and closes it again.
std::optional<std::string> AlignedDepthRefusal(const char16_t* fileName,
                                               const SourceStreams& streams);

}  // namespace depthscope
