#include "capture/playback/playable_folder.h"

#include <cstdint>
#include <vector>

#include "capture/playback/oni_recording.h"
#include "capture/playback/playback_format.h"
#include "capture/playback/png_io.h"
#include "capture/playback/rgbd_folder.h"

namespace depthscope::playback {

namespace {

// Whether an entry of the list decodes whole, trying them in order.
bool ListsAReadableFrame(const std::string& folder, rgbd::StreamKind kind,
                         const std::vector<rgbd::ListEntry>& entries) {
  const rgbd::PngKind png =
      kind == rgbd::StreamKind::kDepth ? rgbd::PngKind::kDepth16 : rgbd::PngKind::kRgb8;
  std::vector<uint8_t> pixels;
  for (const rgbd::ListEntry& entry : entries) {
    const std::string path = rgbd::PathIn(folder, entry.file);
    rgbd::PngSize size;
    std::string error;
    if (rgbd::ReadPngHeader(path, png, &size, &error) &&
        rgbd::DecodePng(path, png, size, &pixels, &error)) {
      return true;
    }
  }
  return false;
}

// Why the RGB-D folder `folder` cannot be played back.
std::optional<std::string> RgbdFolderProblem(const std::string& folder) {
  bool anyList = false;
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColor}) {
    std::vector<rgbd::ListEntry> entries;
    if (!rgbd::ReadList(folder, kind, &entries, nullptr)) continue;
    anyList = true;
    if (ListsAReadableFrame(folder, kind, entries)) return std::nullopt;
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
    case PlaybackFormat::kRgbdFolder:
      return RgbdFolderProblem(folder);
    case PlaybackFormat::kOniRecording:
      return OniRecordingProblem(folder);
  }
  return problem;
}

}  // namespace depthscope::playback
