/*
 * Takes the image's own stamp when its clock is kClockWall, else the fetch stamp, and converts the
 * microseconds.
 */
#include "camera/image_time.h"

#include <chrono>

#include "runtime/cam_records.h"

namespace depthscope {

FrameTime ImageTime(const LockedImage& image) {
  const CaptureTime& wall = image.time.clock == kClockWall ? image.time : image.fetched;
  return FrameTime(std::chrono::duration_cast<FrameTime::duration>(
      std::chrono::microseconds(wall.microseconds)));
}

}  // namespace depthscope
