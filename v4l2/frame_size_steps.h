// The profiles offered for a node that gives its frame sizes or intervals as a range
// (V4L2_FRMSIZE_TYPE_STEPWISE or CONTINUOUS, V4L2_FRMIVAL_TYPE_STEPWISE or CONTINUOUS) rather
// than as a list: a range holds far too many modes to list, so the common ones within it are
// offered, and its largest.
//
//   sizes      the common sizes 160x120, 320x240, 424x240, 640x360, 640x480, 848x480, 960x540,
//              1280x720, 1280x800, 1920x1080 that lie within the range on its step (a
//              continuous range: any), then the range's maximum when it is not among them;
//   intervals  the common rates 5, 6, 10, 15, 25, 30, 60 and 90 fps whose interval (1/rate s)
//              lies within the range on its step (continuous: any), then the range's shortest
//              interval (its fastest rate) when it is not among them.
// Both are in the order listed: smallest size, slowest rate first. A pure function, tested
// without a device.
#pragma once

#include <linux/videodev2.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace depthscope::v4l2 {

// Width, height pairs of the range `range` of type `type` (STEPWISE or CONTINUOUS).
std::vector<std::pair<uint32_t, uint32_t>> SizesInRange(uint32_t type,
                                                        const v4l2_frmsize_stepwise& range);

// The intervals of the range `range` of type `type` (STEPWISE or CONTINUOUS); a range with a
// zero in any fraction gives none.
std::vector<v4l2_fract> IntervalsInRange(uint32_t type, const v4l2_frmival_stepwise& range);

}  // namespace depthscope::v4l2
