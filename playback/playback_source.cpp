#include "playback/playback_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <variant>

#include "playback/playback_calibration.h"
#include "provider_kit/frame_pace.h"
#include "runtime/bounded_file.h"
#include "runtime/printable_text.h"

namespace depthscope::playback {

namespace {

// The track plays at the size of its first readable frame, and frames of another size are
// skipped one by one. When the last frame has another size, that is said at once, naming both
// files: the first frame may be the odd one, and a viewer that asks for the other size would
// otherwise find no stream without a word about why. One more header read; silent when the
// sizes agree.
void ReportAnotherSize(const std::string& folder, const Track& track, std::FILE* diagnostics) {
  const rgbd::FrameList& frames = *track.frames;
  const size_t first =
      static_cast<size_t>(std::find(track.bad.begin(), track.bad.end(), false) - track.bad.begin());
  const size_t last = frames.Size() - 1;
  if (first == last) return;
  rgbd::PngSize size;
  std::string error;
  const std::string lastPath = rgbd::PathIn(folder, std::string(frames.File(last)));
  if (!ReadFrameHeader(track.files, lastPath, track.kind, &size, &error)) return;
  if (size.width == track.size.width && size.height == track.size.height) return;
  std::fprintf(diagnostics,
               "depthscope: %s is %ux%u, %s is %ux%u: the track plays at the first frame's "
               "size, frames of another size are skipped\n",
               Printable(rgbd::PathIn(folder, std::string(frames.File(first)))).c_str(),
               track.size.width, track.size.height, Printable(lastPath).c_str(), size.width,
               size.height);
}

// A track of `kind` over `list` (read already), or false when it is empty or holds no sound
// frame.
bool OpenTrack(const std::string& folder, rgbd::StreamKind kind,
               const std::shared_ptr<const ListFile>& list, std::FILE* diagnostics, Track* track) {
  track->kind = kind;
  track->list = ListPath(track->files, folder, kind);
  track->frames = std::shared_ptr<const rgbd::FrameList>(list, &list->Of(kind));
  const rgbd::FrameList& frames = *track->frames;
  track->bad.assign(frames.Size(), false);
  const std::string& listPath = track->list;
  if (frames.Empty()) {
    std::fprintf(diagnostics, "depthscope: %s: lists no frames\n", Printable(listPath).c_str());
    return false;
  }
  // A pause the clock cannot hold would play the frames as fast as they are asked for.
  for (size_t i = 1; i < frames.Size(); ++i) {
    const double from = frames.Stamp(i - 1);
    const double to = frames.Stamp(i);
    if (to - from > kit::kMaxFramePeriodSeconds) {
      std::fprintf(diagnostics,
                   "depthscope: %s: the frames stamped %s and %s are more than a day apart; "
                   "not played\n",
                   Printable(listPath).c_str(), rgbd::StampText(from).c_str(),
                   rgbd::StampText(to).c_str());
      return false;
    }
  }
  // The first frame whose header is sound gives the size; the ones before it are marked, so
  // that reading skips them without a second report.
  for (size_t i = 0; i < frames.Size(); ++i) {
    std::string error;
    if (ReadFrameHeader(track->files, rgbd::PathIn(folder, std::string(frames.File(i))), kind,
                        &track->size, &error)) {
      break;
    }
    track->ReportSkipped(error, diagnostics);
    track->bad[i] = true;
  }
  if (track->size.width == 0) {
    std::fprintf(diagnostics, "depthscope: %s: no readable frame\n", Printable(listPath).c_str());
    return false;
  }
  ReportAnotherSize(folder, *track, diagnostics);
  const size_t count = frames.Size();
  const double span = frames.Stamp(count - 1) - frames.Stamp(0);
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
  // A dump's two tracks share INDEX.txt: its problems are told once.
  std::string toldPath;
  for (rgbd::StreamKind kind : {rgbd::StreamKind::kColour, rgbd::StreamKind::kDepth}) {
    const std::string listPath = ListPath(files, folder, kind);
    const bool tell = listPath != toldPath;
    toldPath = listPath;
    auto read = ReadFrameList(files, folder, kind);
    if (const auto* error = std::get_if<FileError>(&read)) {
      if (tell) {
        std::fprintf(diagnostics, "depthscope: %s: %s\n", Printable(listPath).c_str(),
                     DescribeFailedRead(*error).c_str());
      }
      continue;
    }
    const std::shared_ptr<const ListFile>& list = std::get<std::shared_ptr<const ListFile>>(read);
    if (tell) list->skipped.Report(diagnostics);
    Track track;
    track.files = files;
    if (OpenTrack(folder, kind, list, diagnostics, &track)) {
      source->tracks_.push_back(std::move(track));
    }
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
  for (Track& track : source->tracks_)
    track.calibration = PlaybackCalibration(folder, files, track, source->depthScale_, diagnostics);
  return source;
}

void PlaybackSource::ChangedLocked() {
  ++generation;
  for (Track& track : tracks_) track.anchored = false;
  changed.notify_all();
}

}  // namespace depthscope::playback
