// A rename that never replaces a file: what keeps the recorder's frames and the PLY export from
// overwriting anything.
#pragma once

#include <string>

namespace depthscope::recording {

// Renames `from` to `to` in the folder open as `folder` (AT_FDCWD: the current one) unless `to`
// exists. A file system without the no-replace flag (NFS) gets a hard link and the removal of
// the old name instead, which never replaces either. False with errno set on failure.
bool RenameWithoutReplacing(int folder, const std::string& from, const std::string& to);

}  // namespace depthscope::recording
