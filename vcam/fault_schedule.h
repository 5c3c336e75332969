// The fault schedule of VCAM_FAULTS: which injected faults hit which read of which stream kind.
// Syntax (see vcam/README.md):
//
//   schedule := entry { ';' entry }        empty entries and spaces are ignored
//   entry    := kind ':' fault { ',' fault }
//   kind     := 'depth' | 'color' | 'colour' | 'ir'
//   fault    := 'lost@' N '+' M ('reads' | 'ms')
//             | 'eos@' N | 'readfail@' N | 'error@' N | 'lockfail@' N | 'nullplane@' N
//
// N counts the ReadStreamAsync calls on one stream from 0, whether they start or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace depthscope::vcam {

enum class StreamKind : uint8_t { kColour, kDepth, kIr };

enum class FaultKind : uint8_t {
  // Read N completes with -202; then read starts fail with -202 for `amount` reads or
  // `amount` milliseconds, after which the device is back.
  kDeviceLost,
  // Read N and every later read complete with -3.
  kEndOfStream,
  // ReadStreamAsync number N fails to start (kStatusFailed).
  kReadFail,
  // Read N starts and completes with kStatusFailed (a transient error); later reads are fine.
  kReadError,
  // LockImageData on the image of read N fails (kStatusFailed).
  kLockFail,
  // LockImageData on the image of read N succeeds with a null first plane.
  kNullPlane,
};

enum class LossUnit : uint8_t { kReads, kMilliseconds };

struct Fault {
  StreamKind stream = StreamKind::kDepth;
  FaultKind kind = FaultKind::kDeviceLost;
  uint32_t read = 0;    // N
  uint32_t amount = 0;  // M, for kDeviceLost only
  LossUnit unit = LossUnit::kReads;

  bool operator==(const Fault&) const = default;
};

struct FaultSchedule {
  std::vector<Fault> faults;  // in the order written

  // The faults for one stream kind, in the order written.
  std::vector<Fault> For(StreamKind stream) const;
};

struct FaultParseResult {
  std::optional<FaultSchedule> schedule;  // set on success
  std::string error;                      // on failure: what was expected, and where
};

// Pure: no state, no output. An empty or all-blank text is an empty schedule.
FaultParseResult ParseFaultSchedule(std::string_view text);

}  // namespace depthscope::vcam
