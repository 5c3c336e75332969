#include "capture/recording/frame_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "capture/recording/rename_without_replacing.h"

namespace depthscope::recording {

bool WriteFrameFile(const RecordingFolder& frames, const std::string& name, const std::string& path,
                    rgbd::PngKind kind, uint32_t width, uint32_t height, const uint8_t* pixels,
                    size_t pitch, FrameDurability durability, std::string* error) {
  const int folder = frames.Descriptor();
  const std::string partial = name + kPartialFileSuffix;
  const bool sync = durability == FrameDurability::kPowerCut;
  // A failed encode removes its partial file itself; the reason names the frame, as it did
  // when frames were written under their own names.
  if (!rgbd::EncodeNewPng(folder, partial, path, kind, width, height, pixels, pitch, sync, error)) {
    return false;
  }
  if (!RenameWithoutReplacing(folder, partial, name)) {
    *error = path + ": cannot create: " + std::strerror(errno);
    ::unlinkat(folder, partial.c_str(), 0);
    return false;
  }
  if (sync && ::fsync(folder) != 0) {
    *error = path + ": cannot write: " + std::strerror(errno);
    ::unlinkat(folder, name.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace depthscope::recording
