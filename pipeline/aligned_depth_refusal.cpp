/*
 * Decides by the registered flag of the depth calibration alone; a source that has no depth
 * calibration is refused in the same way as one whose depth is known to be unregistered.
 */
#include "pipeline/aligned_depth_refusal.h"

#include "runtime/cam_labels.h"
#include "runtime/utf.h"

namespace depthscope {

std::optional<std::string> UnalignedDepthRefusal(DepthColourSource& source, const char* asked) {
  const std::optional<StreamCalibration> calibration =
      source.Calibration(DepthColourSource::Stream::kDepth);
  if (calibration && (calibration->flags & kCalibrationRegistered) != 0) return std::nullopt;
  return std::string("depthscope: ") + asked + ": " +
         Utf16ToUtf8Lenient(source.DeviceName(DepthColourSource::Stream::kDepth)) +
         " cannot lay its depth on the colour picture's pixels";
}

}  // namespace depthscope
