#include "pipeline/session_failure.h"

#include <cstdio>
#include <cstring>

#include "runtime/bootstrap_diagnosis.h"
#include "runtime/printable_text.h"

namespace depthscope {

std::string DescribeMissingSession() {
  const BootstrapDiagnosis diagnosis = DiagnoseBootstrap();
  std::string cause = diagnosis.message;
  if (diagnosis.cause == BootstrapCause::kReady) cause += ", but it gave no session";
  return cause;
}

std::string DescribeSetupFailure(bool hasSession, const char* kind, uint32_t format, int32_t width,
                                 int32_t height, float framesPerSecond) {
  if (!hasSession) {
    return std::string("depthscope: cannot open the ") + kind +
           " stream: " + DescribeMissingSession();
  }
  char line[160];
  const bool vowel = std::strchr("aeiou", kind[0]) != nullptr;  // "an infrared stream"
  std::snprintf(line, sizeof line,
                "depthscope: no device offers %s %s stream (format 0x%x) of %dx%d",
                vowel ? "an" : "a", kind, static_cast<unsigned>(format), width, height);
  if (framesPerSecond <= 0.0f) return line;
  char rate[48];
  std::snprintf(rate, sizeof rate, " at %g fps", static_cast<double>(framesPerSecond));
  return line + std::string(rate);
}

std::string DescribeRefusedTarget(bool recording, const std::string& path,
                                  const std::string& problem) {
  // The problem may name the path again, or a folder near it: escaped as one, alike.
  return Printable(std::string("depthscope: cannot ") +
                   (recording ? "record into " : "play back ") + path + ": " + problem);
}

}  // namespace depthscope
