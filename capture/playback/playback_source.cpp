#include "capture/playback/playback_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "provider_kit/frame_pace.h"
#include "runtime/printable_text.h"

namespace depthscope::playback {

namespace {

// The track plays at the size of its first readable frame, and frames of another size are
// skipped one by one. When the last frame has another size, that is said at once, naming both
// files: the first frame may be the odd one, and a viewer that asks for the other size would
// otherwise find no stream without a word about why. One more header read; silent when the
// sizes agree.
void ReportAnotherSize(const std::string& folder, const Track& track, std::FILE* diagnostics) {
  const auto first = std::find_if(track.frames.begin(), track.frames.end(),
                                  [](const rgbd::ListEntry& entry) { return !entry.bad; });
  const rgbd::ListEntry& last = track.frames.back();
  if (&*first == &last) return;
  rgbd::PngSize size;
  std::string error;
  const std::string lastPath = rgbd::PathIn(folder, last.file);
  if (!ReadFrameHeader(track.files, lastPath, track.kind, &size, &error)) return;
  if (size.width == track.size.width && size.height == track.size.height) return;
  std::fprintf(diagnostics,
               "depthscope: %s is %ux%u, %s is %ux%u: the track plays at the first frame's "
               "size, frames of another size are skipped\n",
               Printable(rgbd::PathIn(folder, first->file)).c_str(), track.size.width,
               track.size.height, Printable(lastPath).c_str(), size.width, size.height);
}

// A track of `kind`, or false when its list is missing, empty or holds no sound frame.
bool OpenTrack(const std::string& folder, rgbd::StreamKind kind, std::FILE* diagnostics,
               Track* track) {
  track->kind = kind;
  track->list = ListPath(track->files, folder, kind);
  if (!ReadFrameList(track->files, folder, kind, &track->frames, diagnostics)) return false;
  const std::string& list = track->list;
  if (track->frames.empty()) {
    std::fprintf(diagnostics, "depthscope: %s: lists no frames\n", Printable(list).c_str());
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
                   Printable(list).c_str(), rgbd::StampText(from).c_str(),
                   rgbd::StampText(to).c_str());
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
    track->ReportSkipped(error, diagnostics);
    entry.bad = true;
  }
  if (track->size.width == 0) {
    std::fprintf(diagnostics, "depthscope: %s: no readable frame\n", Printable(list).c_str());
    return false;
  }
  ReportAnotherSize(folder, *track, diagnostics);
  const size_t count = track->frames.size();
  const double span = track->frames.back().stamp - track->frames.front().stamp;
  if (count > 1 && span > 0) {
    track->framePeriod = span / static_cast<double>(count - 1);
    track->frameRate = static_cast<float>(1.0 / track->framePeriod);
  }
  return true;
}

}  // namespace

void Track::ReportSkipped(const std::string& error, std::FILE* diagnostics) {
  if (skipReports < rgbd::kMaxLineReports) {
    std::fprintf(diagnostics, "depthscope: %s; frame skipped\n", Printable(error).c_str());
  } else if (skipReports == rgbd::kMaxLineReports) {
    std::fprintf(diagnostics, "depthscope: %s: further unreadable frames are skipped unreported\n",
                 Printable(list).c_str());
  }
  ++skipReports;
}

std::shared_ptr<PlaybackSource> PlaybackSource::Open(const std::string& folder,
                                                     std::FILE* diagnostics) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) {
    std::fprintf(diagnostics, "depthscope: %s: %s\n", Printable(folder).c_str(),
                 std::strerror(errno));
    return nullptr;
  }
  if (!S_ISDIR(info.st_mode)) {
    std::fprintf(diagnostics, "depthscope: %s: not a folder\n", Printable(folder).c_str());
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
    std::fprintf(diagnostics, "depthscope: %s: nothing to play back\n", Printable(folder).c_str());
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
