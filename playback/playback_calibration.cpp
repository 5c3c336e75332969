#include "playback/playback_calibration.h"

#include <optional>

#include "freenect/kinect_calibration.h"
#include "rgbd_files/recorded_calibration.h"
#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace depthscope::playback {

StreamCalibration PublicSequenceCalibration(bool depth, double depthUnitsPerMetre) {
  StreamCalibration c =
      PinholeCalibration(640, 480, 525.0, 525.0, 319.5, 239.5,
                         depth ? static_cast<float>(1.0 / depthUnitsPerMetre) : 0.0f,
                         kCalibrationSourceDatasetDefault);
  c.flags = kCalibrationRegistered;
  return c;
}

StreamCalibration PlaybackCalibration(const std::string& folder, FrameFiles files,
                                      const Track& track, double depthUnitsPerMetre,
                                      std::FILE* diagnostics) {
  const bool depth = track.kind == rgbd::StreamKind::kDepth;
  std::optional<StreamCalibration> c;
  if (files == FrameFiles::kKinectDump) {
    c = freenect::NominalKinectCalibration(depth);
  } else {
    c = rgbd::ReadCalibration(folder, track.kind, diagnostics);
  }
  if (!c) c = PublicSequenceCalibration(depth, depthUnitsPerMetre);
  if (c->width == track.size.width && c->height == track.size.height) return *c;
  return ScaledCalibration(*c, track.size.width, track.size.height);
}

}  // namespace depthscope::playback
