// A folder of a recording held open by its descriptor: what the recorder creates goes in by
// name relative to it (openat), so a link planted in the folder, or a path swapped for a link
// after the folder was opened, never leads a write elsewhere.
//
// One thread at a time; blocks on the file system.
#pragma once

#include <string>

namespace depthscope::recording {

class RecordingFolder {
 public:
  RecordingFolder() = default;
  ~RecordingFolder();
  RecordingFolder(const RecordingFolder&) = delete;
  RecordingFolder& operator=(const RecordingFolder&) = delete;

  // Makes `path` when it does not exist (an existing folder is taken) and opens it; a
  // symbolic link there is refused. False with the reason (naming the path) in `error`.
  bool OpenOrMake(const std::string& path, std::string* error);
  // Makes `name` new inside `parent` and opens it; anything of that name there already (a
  // folder included) is refused. `path` names it in the reason.
  bool MakeNew(const RecordingFolder& parent, const std::string& name, const std::string& path,
               std::string* error);

  bool IsOpen() const { return fd_ >= 0; }
  // The descriptor, for openat and its kin; owned here.
  int Descriptor() const { return fd_; }

 private:
  bool OpenFolder(int parent, const std::string& name, const std::string& path, std::string* error);

  int fd_ = -1;
};

}  // namespace depthscope::recording
