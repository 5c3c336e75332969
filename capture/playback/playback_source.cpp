#include "capture/playback/playback_source.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "provider_kit/frame_pace.h"

namespace depthscope::playback {

namespace {

// A track of `kind`, or false when its list is missing, empty or holds no sound frame.
bool OpenTrack(const std::string& folder, rgbd::StreamKind kind, std::FILE* diagnostics,
               Track* track) {
  track->kind = kind;
  if (!ReadFrameList(track->files, folder, kind, &track->frames, diagnostics)) return false;
  const std::string list = ListPath(track->files, folder, kind);
  if (track->frames.empty()) {
    std::fprintf(diagnostics, "depthscope: %s: lists no frames\n", list.c_str());
    return false;
  }
  // A pause the clock cannot hold would play the frames as fast as they are asked for.
  for (size_t i = 1; i < track->frames.size(); ++i) {
    const double from = track->frames[i - 1].stamp;
    const double to = track->frames[i].stamp;
    if (to - from > kit::kMaxFramePeriodSeconds) {
      std::fprintf(diagnostics,
                   "depthscope: %s: the frames stamped %s and %s are more than a day apart; "
                   "not played\n",
                   list.c_str(), rgbd::StampText(from).c_str(), rgbd::StampText(to).c_str());
      return false;
    }
  }
  // The first frame whose header is sound gives the size; the ones before it are marked, so
  // that reading skips them without a second report.
  for (rgbd::ListEntry& entry : track->frames) {
    std::string error;
    if (ReadFrameHeader(track->files, rgbd::PathIn(folder, entry.file), kind, &track->size,
                        &error)) {
      break;
    }
    std::fprintf(diagnostics, "depthscope: %s; frame skipped\n", error.c_str());
    entry.bad = true;
  }
  if (track->size.width == 0) {
    std::fprintf(diagnostics, "depthscope: %s: no readable frame\n", list.c_str());
    return false;
  }
  const size_t count = track->frames.size();
  const double span = track->frames.back().stamp - track->frames.front().stamp;
  if (count > 1 && span > 0) {
    track->framePeriod = span / static_cast<double>(count - 1);
    track->frameRate = static_cast<float>(1.0 / track->framePeriod);
  }
  return true;
}

}  // namespace

std::shared_ptr<PlaybackSource> PlaybackSource::Open(const std::string& folder,
                                                     std::FILE* diagnostics) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    std::fprintf(diagnostics, "depthscope: %s: %s\n", folder.c_str(), std::strerror(errno));
    return nullptr;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::fprintf(diagnostics, "depthscope: %s: not a folder\n", folder.c_str());
    return nullptr;
  }
  std::shared_ptr<PlaybackSource> source(new PlaybackSource());
  source->folder_ = folder;
  source->diagnostics_ = diagnostics;
  const FrameFiles files = FrameFilesOf(folder);
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kColor, rgbd::StreamKind::kDepth}) {
    Track track;
    track.files = files;
    if (OpenTrack(folder, kind, diagnostics, &track)) source->tracks_.push_back(std::move(track));
  }
  if (source->tracks_.empty()) {
    std::fprintf(diagnostics, "depthscope: %s: nothing to play back\n", folder.c_str());
    return nullptr;
  }
  for (const Track& track : source->tracks_) {
    // A dump's depth comes out of the disparity table in millimetres.
    if (track.kind == rgbd::StreamKind::kDepth) {
      source->depthScale_ =
          files == FrameFiles::kKinectDump ? 1000.0 : rgbd::ReadDepthScale(folder, diagnostics);
    }
  }
  return source;
}

void PlaybackSource::ChangedLocked() {
  ++generation;
  for (Track& track : tracks_) track.anchored = false;
  changed.notify_all();
}

}  // namespace depthscope::playback
