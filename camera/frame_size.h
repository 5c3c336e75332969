// The size a stream is asked for.
#pragma once

#include <cstdint>

namespace depthscope {

struct FrameSize {
  int32_t width = 0;
  int32_t height = 0;
};

// The sizes the viewer shows, and a Camera's defaults.
inline constexpr FrameSize kViewerDepthSize{320, 240};
inline constexpr FrameSize kViewerColourSize{640, 480};
// For a Recording: the stream at the recording's own size.
inline constexpr FrameSize kRecordedSize{0, 0};

}  // namespace depthscope
