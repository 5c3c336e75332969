#include "app/aligned_depth_check.h"

#include <cstdio>

#include "runtime/cam_labels.h"
#include "runtime/utf.h"

namespace depthscope {

std::optional<std::string> AlignedDepthRefusal(const char16_t* fileName,
                                               const SourceStreams& streams) {
  SourceStreams depthOnly{streams.depth, std::nullopt};
  depthOnly.devicePosition = streams.devicePosition;
  depthOnly.alignedDepth = true;
  // What a recording reports is said once, by the run itself.
  std::FILE* quiet = std::fopen("/dev/null", "w");
  std::optional<std::string> refusal;
  {
    DepthColourSource source(fileName, depthOnly, quiet != nullptr ? quiet : stderr);
    if (!source.Setup()) {
      const std::optional<StreamCalibration> calibration =
          source.Calibration(DepthColourSource::Stream::kDepth);
      if (!calibration || (calibration->flags & kCalibrationRegistered) == 0) {
        refusal = "depthscope: --aligned-depth: " +
                  Utf16ToUtf8Lenient(source.DeviceName(DepthColourSource::Stream::kDepth)) +
                  " cannot lay its depth on the colour picture's pixels";
      }
    }
  }
  if (quiet != nullptr) std::fclose(quiet);
  return refusal;
}

}  // namespace depthscope
