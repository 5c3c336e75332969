#include "capture/playback/playable_folder.h"

#include <cstdint>
#include <vector>

#include "capture/playback/frame_files.h"
#include "capture/playback/oni_recording.h"
#include "capture/playback/playback_format.h"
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

// Why the folder `folder` (the RGB-D layout or a libfreenect dump) cannot be played back.
std::optional<std::string> FolderProblem(const std::string& folder) {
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

}  // namespace

std::optional<std::string> PlaybackFolderProblem(const std::string& folder) {
  std::string problem;
  const std::optional<PlaybackFormat> format = PlaybackFormatOf(folder, &problem);
  if (!format) return problem;
  switch (*format) {
    case PlaybackFormat::kFolder:
      return FolderProblem(folder);
    case PlaybackFormat::kOniRecording:
      return OniRecordingProblem(folder);
  }
  return problem;
}

std::optional<std::string> MissingStreamProblem(const std::string& path, std::FILE* diagnostics) {
  std::string problem;
  if (PlaybackFormatOf(path, &problem) != PlaybackFormat::kFolder) return std::nullopt;
  const FrameFiles files = FrameFilesOf(path);
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColor}) {
    std::vector<rgbd::ListEntry> entries;
    if (ReadFrameList(files, path, kind, &entries, nullptr) &&
        ListsAReadableFrame(files, path, kind, entries)) {
      continue;
    }
    // Read again to say what is wrong with the list: silent above, as a stream that plays
    // has its list's problems told by the playback.
    if (diagnostics != nullptr) {
      entries.clear();
      ReadFrameList(files, path, kind, &entries, diagnostics);
    }
    return std::string("it holds no readable ") +
           (kind == rgbd::StreamKind::kDepth ? "depth" : "colour") +
           " frame, and the viewer shows depth and colour";
  }
  return std::nullopt;
}

}  // namespace depthscope::playback
