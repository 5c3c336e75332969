/*
 * Opens and reads regular files under a size limit, handing failures back as FileError values that
 * the Describe functions put into words. ReadBoundedRegularFile gets its descriptor from
 * OpenRegularFile, then measures and reads that same descriptor, so a path renamed meanwhile makes
 * no difference. Failures after the open close the descriptor before returning.
 */
#include "runtime/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace depthscope {

namespace {

// ENOTDIR counts as missing too: a part of the path that should be a folder is not one, so nothing
// can exist under it.
FileError SystemError(int err) {
  FileError error;
  error.failure =
      (err == ENOENT || err == ENOTDIR) ? FileFailure::kMissing : FileFailure::kUnreadable;
  error.detail = std::strerror(err);
  return error;
}

FileError TooLarge(size_t limit) {
  FileError error;
  error.failure = FileFailure::kTooLarge;
  error.limit = limit;
  return error;
}

FileIdentity IdentityFrom(const struct stat& info) {
  return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
          static_cast<int64_t>(info.st_size), static_cast<int64_t>(info.st_mtim.tv_sec),
          static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityFrom(info);
}

std::string ByteCountText(size_t bytes) {
  constexpr size_t kKiB = 1024, kMiB = 1024 * kKiB;
  // Units are used only for whole multiples, so the text stays exact: 2048 gives "2 KiB", 1536
  // stays "1536 bytes".
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string Describe(const FileError& error) {
  switch (error.failure) {
    case FileFailure::kMissing:
    case FileFailure::kUnreadable:
      return error.detail;
    case FileFailure::kNotRegular:
      return "not a regular file";
    case FileFailure::kTooLarge:
      return "larger than the " + ByteCountText(error.limit) + " limit";
  }
  return error.detail;
}

std::string DescribeFailedRead(const FileError& error) {
  const bool cannotOpen =
      error.failure == FileFailure::kMissing || error.failure == FileFailure::kUnreadable;
  return (cannotOpen ? "cannot open: " : "") + Describe(error);
}

std::variant<int, FileError> OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO without a writer, or a device, must not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return SystemError(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int err = errno;
    ::close(fd);
    return SystemError(err);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    FileError error;
    error.failure = FileFailure::kNotRegular;
    return error;
  }
  // Non-blocking mode was wanted for the open alone; only that flag is cleared and the others are
  // kept.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(fd);
    return SystemError(err);
  }
  return fd;
}

std::variant<std::string, FileError> ReadBoundedRegularFile(const std::string& path, size_t limit,
                                                            FileIdentity* identity) {
  auto opened = OpenRegularFile(path);
  if (auto* error = std::get_if<FileError>(&opened)) return std::move(*error);
  const int fd = std::get<int>(opened);
  struct stat info {};
  // Refuses a file already too long before reading any of it; one of exactly `limit` bytes passes.
  // The loop below still enforces the limit if the file grows.
  if (::fstat(fd, &info) == 0 && static_cast<unsigned long long>(info.st_size) > limit) {
    ::close(fd);
    return TooLarge(limit);
  }
  if (identity != nullptr) *identity = IdentityFrom(info);
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    // One byte past the limit tells a file that grew beyond it.
    const size_t room = limit + 1 - text.size();
    // `room` is at least 1, since the loop goes on only while the text is within the limit; a
    // request for 0 bytes would look like the end of the file. With a limit of 10 and 10 bytes
    // read, one more is asked for: getting it means too large, getting none means complete.
    const ssize_t n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before it got any data; it is simply tried again.
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      FileError error = SystemError(err);
      // The file was opened, so whatever the error number, it is not reported as missing.
      error.failure = FileFailure::kUnreadable;
      return error;
    }
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() > limit) {
      ::close(fd);
      return TooLarge(limit);
    }
  }
  ::close(fd);
  return text;
}

}  // namespace depthscope
