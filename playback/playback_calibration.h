// The calibration a played folder's track is given: what a recording of ours wrote into its
// metadata file; for a public sequence (no calibration line) the default its benchmark
// documents for its 640x480 Kinect data; for a libfreenect dump the Kinect's nominal one. Each
// at the track's size (a calibration of another size is scaled to it).
//
// The caller's thread; blocks on the file system.
#pragma once

#include <cstdio>
#include <string>

#include "playback/frame_files.h"
#include "playback/playback_source.h"
#include "runtime/cam_records.h"

namespace depthscope::playback {

// The public sequences' documented default at 640x480: fx = fy = 525, cx = 319.5, cy = 239.5,
// depth registered to colour.
StreamCalibration PublicSequenceCalibration(bool depth, double depthUnitsPerMetre);

// `track`'s calibration in `folder` (of `files`), depth in `depthUnitsPerMetre`. A malformed
// calibration line is reported to `diagnostics`, and the default taken.
StreamCalibration PlaybackCalibration(const std::string& folder, FrameFiles files,
                                      const Track& track, double depthUnitsPerMetre,
                                      std::FILE* diagnostics);

}  // namespace depthscope::playback
