// Whether a folder can take a new recording, checked before the viewer starts, so that a
// recording that cannot work is refused at once and an earlier recording is never touched.
//
// Runs on the caller's thread and blocks on the file system.
#pragma once

#include <optional>
#include <string>

namespace depthscope::recording {

// Why `folder` cannot take a new recording, or nothing when it can: it does not exist and can
// be created (tried with a folder made and removed again), or it is an empty folder in which
// a folder can be made. A symbolic link is refused, as the recorder would not follow it. A
// folder holding a recording (list files, frame folders or the
// metadata file) is refused with a name to record into instead. Leaves nothing behind.
std::optional<std::string> RecordingTargetProblem(const std::string& folder);

// A name beside `folder` that nothing has yet: `folder`-2, `folder`-3, ...
std::string UnusedFolderName(const std::string& folder);

}  // namespace depthscope::recording
