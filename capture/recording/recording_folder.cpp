#include "capture/recording/recording_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace depthscope::recording {

RecordingFolder::~RecordingFolder() {
  if (fd_ >= 0) ::close(fd_);
}

bool RecordingFolder::OpenFolder(int parent, const std::string& name, const std::string& path,
                                 std::string* error) {
  fd_ = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ >= 0) return true;
  const int reason = errno;
  struct stat info {};
  const bool link =
      ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  if (link) {
    *error = path + ": is a symbolic link; a recording is never written through one";
  } else if (reason == ENOTDIR) {
    *error = path + ": exists and is not a folder";
  } else {
    *error = path + ": cannot open: " + std::strerror(reason);
  }
  return false;
}

bool RecordingFolder::OpenOrMake(const std::string& path, std::string* error) {
  if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
    *error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  return OpenFolder(AT_FDCWD, path, path, error);
}

bool RecordingFolder::MakeNew(const RecordingFolder& parent, const std::string& name,
                              const std::string& path, std::string* error) {
  if (::mkdirat(parent.fd_, name.c_str(), 0777) != 0) {
    const int reason = errno;
    *error =
        path + (reason == EEXIST
                    ? std::string(": exists already; a recording writes only into what it made")
                    : std::string(": cannot create: ") + std::strerror(reason));
    return false;
  }
  return OpenFolder(parent.fd_, name, path, error);
}

}  // namespace depthscope::recording
