#include "capture/playback/playable_folder.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "capture/playback/frame_files.h"
#include "capture/playback/png_io.h"
#include "capture/playback/rgbd_folder.h"
#include "freenect/dump_index.h"

namespace depthscope::playback {

namespace {

// Whether an entry of the list decodes whole, trying them in order.
bool ListsAReadableFrame(FrameFiles files, const std::string& folder, rgbd::StreamKind kind,
                         const std::vector<rgbd::ListEntry>& entries) {
  std::vector<uint8_t> pixels;
  for (const rgbd::ListEntry& entry : entries) {
    const std::string path = rgbd::PathIn(folder, entry.file);
    rgbd::PngSize size;
    std::string error;
    if (ReadFrameHeader(files, path, kind, &size, &error) &&
        DecodeFrame(files, path, kind, size, &pixels, &error)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> PlaybackFolderProblem(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return std::string(std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) {
    return std::string("it is not a folder; a recording is a folder holding ") + rgbd::kColorList +
           " and " + rgbd::kDepthList;
  }
  const FrameFiles files = FrameFilesOf(folder);
  bool anyList = false;
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColor}) {
    std::vector<rgbd::ListEntry> entries;
    if (!ReadFrameList(files, folder, kind, &entries, nullptr)) continue;
    anyList = true;
    if (ListsAReadableFrame(files, folder, kind, entries)) return std::nullopt;
  }
  if (files == FrameFiles::kKinectDump) {
    return std::string("its ") + kinect::kDumpIndexFile + " names no readable frame";
  }
  if (!anyList) {
    return std::string("it holds neither ") + rgbd::kColorList + " nor " + rgbd::kDepthList +
           ", so it is no recording";
  }
  return std::string("its lists (") + rgbd::kColorList + ", " + rgbd::kDepthList +
         ") name no readable frame";
}

}  // namespace depthscope::playback
