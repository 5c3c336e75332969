// The calibration of a recording's streams, kept in its metadata file (depthscope.txt) beside
// the depth scale, one line a stream:
//   calibration depth|colour WIDTH HEIGHT FX FY CX CY none|plumb_bob K1 K2 P1 P2 K3
//               METRES_PER_UNIT R00 R01 R02 R10 R11 R12 R20 R21 R22 T0 T1 T2 registered|apart
// Numbers are written with nine significant digits, so that every float reads back as itself.
// A folder without the line (a public sequence) has none.
//
// Every function runs on the caller's thread; Read blocks on the file system.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "rgbd_files/rgbd_folder.h"
#include "runtime/cam_records.h"

namespace depthscope::rgbd {

// The metadata line (with its newline) for `kind`'s calibration.
std::string CalibrationText(StreamKind kind, const StreamCalibration& calibration);

// The calibration of `kind` in a metadata text, its source kCalibrationSourceRecording; none
// without a line for it. A malformed line gives none and says what is wrong in `problem`.
std::optional<StreamCalibration> ParseCalibration(std::string_view text, StreamKind kind,
                                                  std::string* problem);

// The calibration of `kind` in `folder`'s metadata file; none without the file or the line. A
// malformed line, or a file that cannot be read, is reported to `diagnostics` naming the file.
std::optional<StreamCalibration> ReadCalibration(const std::string& folder, StreamKind kind,
                                                 std::FILE* diagnostics);

}  // namespace depthscope::rgbd
