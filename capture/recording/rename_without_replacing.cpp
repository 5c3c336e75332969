/*
 * Tries the kernel's no-replace rename first, and hard link plus unlink only where that flag is
 * refused.
 */
#include "capture/recording/rename_without_replacing.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace depthscope::recording {

bool RenameWithoutReplacing(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // A taken name ends here, with errno kept.
  if (errno != EINVAL) return false;
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
  ::unlinkat(folder, from.c_str(), 0);
  return true;
}

}  // namespace depthscope::recording
