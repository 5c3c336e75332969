// Reading a file that outside input names (the configuration store, a recording's lists, its
// metadata and frames): only a regular file is read, and never more than a limit that fits the
// file's purpose, so that a FIFO, a device such as /dev/zero or a huge file neither blocks the
// reader nor fills the memory.
//
// The file is opened with O_NONBLOCK (opening a FIFO or a device does not wait) and checked
// with fstat on the descriptor it opened, so a file swapped between a check and the open
// cannot slip through. Blocking: file system calls on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace depthscope {

enum class FileFailure {
  kMissing,     // ENOENT or ENOTDIR
  kUnreadable,  // cannot be opened or read (permission, I/O error): `detail` says why
  kNotRegular,  // a folder, FIFO, device or socket
  kTooLarge,    // longer than the limit
};

struct FileError {
  FileFailure failure = FileFailure::kMissing;
  std::string detail;  // kUnreadable: the system's reason
  size_t limit = 0;    // kTooLarge: the limit in bytes
};

// The reason in words, to follow "PATH: " on a line: "No such file or directory", "not a
// regular file", "larger than the 1 MiB limit" ...
std::string Describe(const FileError& error);

// The reason as a reader reports it: "cannot open: " before the system's reason when the file
// could not be opened, the reason alone otherwise.
std::string DescribeFailedRead(const FileError& error);

// What tells one version of a file from another: the file replaced (another inode), or
// rewritten to another size or at another modification time. A file rewritten in place to the
// same size within the file system's timestamp granularity keeps its identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modifiedSeconds = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file `path` names (links followed), or nothing when it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::string& path);

// A byte count as the limits are written ("64 KiB", "1 MiB", "300 bytes").
std::string ByteCountText(size_t bytes);

// A read-only descriptor of `path` once it proved a regular file, blocking mode restored, or
// why not. The caller owns the descriptor (O_CLOEXEC).
std::variant<int, FileError> OpenRegularFile(const std::string& path);

// The whole of the regular file `path` when it holds at most `limit` bytes, or why not. With
// `identity`, that of the file read (taken from the descriptor read, not the path).
std::variant<std::string, FileError> ReadBoundedRegularFile(const std::string& path, size_t limit,
                                                            FileIdentity* identity = nullptr);

}  // namespace depthscope
