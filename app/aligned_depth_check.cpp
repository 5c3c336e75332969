/*
 * Tries the run's depth stream alone, with alignment requested, on a short-lived source and turns
 * the outcome into an optional refusal line.
 */
#include "app/aligned_depth_check.h"

#include <cstdio>

#include "pipeline/aligned_depth_refusal.h"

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
    // The inner scope destroys the source before the output stream it was given is closed.
    DepthColourSource source(fileName, depthOnly, quiet != nullptr ? quiet : stderr);
    // A non-zero Setup is a failure and leaves refusal empty.
    if (!source.Setup()) refusal = UnalignedDepthRefusal(source, "--aligned-depth");
  }
  if (quiet != nullptr) std::fclose(quiet);
  return refusal;
}

}  // namespace depthscope
