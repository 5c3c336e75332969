// vcam's fault-schedule parser on arbitrary text: no crash, a result is either a schedule or
// an error, and a schedule survives being written out and parsed again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "vcam/fault_schedule.h"

namespace {

using depthscope::vcam::Fault;
using depthscope::vcam::FaultKind;
using depthscope::vcam::LossUnit;
using depthscope::vcam::StreamKind;

std::string Write(const Fault& f) {
  std::string text = f.stream == StreamKind::kDepth ? "depth:"
                     : f.stream == StreamKind::kIr  ? "ir:"
                                                    : "color:";
  const std::string n = std::to_string(f.read);
  switch (f.kind) {
    case FaultKind::kDeviceLost:
      return text + "lost@" + n + "+" + std::to_string(f.amount) +
             (f.unit == LossUnit::kReads ? "reads" : "ms");
    case FaultKind::kEndOfStream:
      return text + "eos@" + n;
    case FaultKind::kReadFail:
      return text + "readfail@" + n;
    case FaultKind::kReadError:
      return text + "error@" + n;
    case FaultKind::kLockFail:
      return text + "lockfail@" + n;
    case FaultKind::kNullPlane:
      return text + "nullplane@" + n;
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto result = depthscope::vcam::ParseFaultSchedule(text);
  if (!result.schedule) {
    FUZZ_CHECK(!result.error.empty(), "a failed parse says why");
    const size_t at = result.error.rfind(" at offset ");
    FUZZ_CHECK(at != std::string::npos, "a failed parse says where");
    FUZZ_CHECK(std::stoull(result.error.substr(at + 11)) <= size, "the offset is inside the text");
    return 0;
  }
  FUZZ_CHECK(result.error.empty(), "a successful parse carries no error");
  const auto& faults = result.schedule->faults;
  size_t depth = 0;
  size_t infrared = 0;
  std::string written;
  for (const Fault& f : faults) {
    FUZZ_CHECK(f.kind == FaultKind::kDeviceLost || (f.amount == 0 && f.unit == LossUnit::kReads),
               "only a device loss has an amount");
    if (f.stream == StreamKind::kDepth) ++depth;
    if (f.stream == StreamKind::kIr) ++infrared;
    written += Write(f) + ";";
  }
  FUZZ_CHECK(result.schedule->For(StreamKind::kDepth).size() == depth, "For(depth) filters");
  FUZZ_CHECK(result.schedule->For(StreamKind::kIr).size() == infrared, "For(ir) filters");
  FUZZ_CHECK(result.schedule->For(StreamKind::kColour).size() == faults.size() - depth - infrared,
             "For(color) filters");
  const auto again = depthscope::vcam::ParseFaultSchedule(written);
  FUZZ_CHECK(again.schedule.has_value(), "a written schedule parses");
  FUZZ_CHECK(again.schedule->faults == faults, "a written schedule parses to the same faults");
  return 0;
}
