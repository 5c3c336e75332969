// A text file of a recording that is only ever created new and appended to in whole pieces:
// creating never replaces an existing file, and an append that cannot be written whole (a
// full disk, a file-size limit) is undone, so that a list never names a frame by half a line.
//
// One thread at a time; blocks on the file system.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace depthscope::recording {

class LineFile {
 public:
  LineFile() = default;
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Creates `path`, which must not exist. False with the reason (naming the path) in `error`.
  bool Create(const std::string& path, std::string* error);
  // Creates `name` in the folder open as the descriptor `folder` (a link of that name is not
  // followed: it exists, so creating fails); `path` names it in the reason.
  bool Create(int folder, const std::string& name, const std::string& path, std::string* error);
  // Appends `text` whole; on failure cuts the file back to what it held before and gives the
  // reason (naming the path) in `error`.
  bool Append(std::string_view text, std::string* error);

 private:
  std::string path_;
  int fd_ = -1;
  off_t length_ = 0;  // bytes written whole so far
};

}  // namespace depthscope::recording
