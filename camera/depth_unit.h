// Depth units: what a depth sample is worth in metres.
#pragma once

namespace depthscope {

// The live cameras' and vcam's unit (the runtime's kFormatDepth).
inline constexpr double kMetresPerMillimetre = 0.001;

}  // namespace depthscope
