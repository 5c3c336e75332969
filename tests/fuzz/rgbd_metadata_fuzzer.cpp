// The metadata reader of an RGB-D folder (depthscope.txt) on arbitrary text. Invariants: a
// depth scale read is finite and positive; a text that the writer made reads back as the
// value written, whatever follows it; a calibration read has a size and positive focal
// lengths, and one the writer made reads back bit for bit.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rgbd_files/recorded_calibration.h"
#include "rgbd_files/rgbd_folder.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<double> scale = depthscope::rgbd::ParseDepthScale(text);
  if (scale) FUZZ_CHECK(std::isfinite(*scale) && *scale > 0, "a scale is finite and positive");

  // The first eight bytes as a scale the writer would write: it must read back.
  if (size >= sizeof(double)) {
    double written = 0;
    std::memcpy(&written, data, sizeof written);
    if (std::isfinite(written) && written > 0) {
      const std::string file = depthscope::rgbd::DepthScaleText(written) + std::string(text);
      const std::optional<double> read = depthscope::rgbd::ParseDepthScale(file);
      FUZZ_CHECK(read.has_value(), "a written scale reads back");
      FUZZ_CHECK(std::fabs(*read - written) <= 1e-5 * written,
                 "a written scale reads back as written (to the writer's precision)");
    }
  }
  for (auto kind : {depthscope::rgbd::StreamKind::kDepth, depthscope::rgbd::StreamKind::kColour}) {
    std::string problem;
    const auto c = depthscope::rgbd::ParseCalibration(text, kind, &problem);
    if (c) {
      FUZZ_CHECK(c->width > 0 && c->height > 0 && c->fx > 0 && c->fy > 0,
                 "a calibration read has a size and positive focal lengths");
      const std::string again = depthscope::rgbd::CalibrationText(kind, *c);
      const auto read = depthscope::rgbd::ParseCalibration(again, kind, &problem);
      FUZZ_CHECK(read && std::memcmp(&*read, &*c, sizeof *c) == 0,
                 "a written calibration reads back bit for bit");
    }
  }
  return 0;
}
