#include "capture/recording/line_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace depthscope::recording {

LineFile::~LineFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LineFile::Create(const std::string& path, std::string* error) {
  return Create(AT_FDCWD, path, path, error);
}

bool LineFile::Create(int folder, const std::string& name, const std::string& path,
                      std::string* error) {
  path_ = path;
  fd_ = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    *error = path + ": cannot create: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool LineFile::Append(std::string_view text, std::string* error) {
  if (fd_ < 0) {
    *error = path_ + ": not open";
    return false;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd_, text.data() + done, text.size() - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    const int reason = wrote < 0 ? errno : EIO;
    // A part that landed would make the next line start mid-line.
    if (done > 0 && ::ftruncate(fd_, length_) == 0) ::lseek(fd_, length_, SEEK_SET);
    *error = path_ + ": cannot write: " + std::strerror(reason);
    return false;
  }
  length_ += static_cast<off_t>(done);
  return true;
}

}  // namespace depthscope::recording
