// Depth asked to lie on the colour stream's pixel grid (SourceStreams::alignedDepth) that does
// not: the one line refusing it, in the same words for the viewer and the Python module.
#pragma once

#include <optional>
#include <string>

#include "pipeline/frame_source.h"

namespace depthscope {

// For a set-up `source`: none when its depth calibration says kCalibrationRegistered, else the
// line (no newline) naming the depth stream's device, prefixed with `asked` (how the caller
// asked: "--aligned-depth", "aligned_depth=True"). Never blocks.
std::optional<std::string> UnalignedDepthRefusal(DepthColourSource& source, const char* asked);

}  // namespace depthscope
