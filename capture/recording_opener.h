// Opening a recording by path without knowing which back end plays which format: the back ends
// answer through the dispatching core (runtime/cam_interfaces.h, CamSession_OpenRecording).
// Asked first is the registered session's CamRecordingOpener (the dispatcher's); when the
// registered core has none (a single back end such as vcam), the dispatching core of this
// installation, found beside the code that runs: `../dispatch/` or `../../dispatch/` as the build
// tree lays it out, else the core folder of an installation as seen from its programs, first
// from the object holding this code (dladdr: the viewer, a test, the Python module), then from
// the running program, then (in a build told one, such as the Python module pip builds, which
// lives in an environment of its own) the folder DEPTHSCOPE_RECORDING_CORE_DIR. It is loaded
// once (RTLD_LOCAL) and never unloaded.
//
// What is no one back end's is told here: a path holding a NUL character, a path that cannot be
// looked at, a path that no back end claims. A path of the form SCHEME:REST (letters and digits
// before the colon) that names no file is an address: the back ends are asked for it all the
// same (a live camera, "ros2:NAMESPACE"), and when none claims it the file's problem is told.
//
// Runs on the caller's thread; blocking: may load the core and its back ends, and reads the
// recording.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "runtime/cam_interfaces.h"

namespace depthscope {

// Whether `path` has the form of an address (SCHEME:REST, letters and digits before the colon,
// something after it), which a back end may take for a live camera when no file has that name.
// Pure: nothing is looked at.
bool IsRecordingAddress(const std::string& path);

// Whether `path` is taken as an address rather than a file: it has an address's form and no
// file has that name (a live camera: no position, pause or frame count). Looks at the path.
bool NamesAnAddress(const std::string& path);

// Why `path` cannot be played, or nothing when it can, asked of `session` (may be null: then
// of the core beside the code) with kRecordingCheckOnly and `flags` (kRecordingDepthAndColour
// refuses a recording without one of them). The problems of a recording's parts go to
// `diagnostics` (borrowed) as the back end tells them.
std::optional<std::string> RecordingProblem(CamSession* session, const std::string& path,
                                            uint32_t flags, std::FILE* diagnostics);

// A capture module (one reference) playing `path` once at its pace, or null with the reasons
// reported on `diagnostics` (borrowed), one line each.
CamCapture* OpenRecording(CamSession* session, const std::string& path, std::FILE* diagnostics);

}  // namespace depthscope
