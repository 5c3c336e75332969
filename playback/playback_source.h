// An RGB-D folder opened for playback: its tracks (one per sound list file) and the playback
// state that the device's properties change and the streams' workers follow. Shared by the
// capture module, its device and its streams, so it lives as long as any of them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "playback/frame_files.h"
#include "rgbd_files/png_io.h"
#include "rgbd_files/rgbd_folder.h"
#include "runtime/cam_records.h"

namespace depthscope::playback {

using Clock = std::chrono::steady_clock;

// One stream of the recording.
struct Track {
  rgbd::StreamKind kind = rgbd::StreamKind::kDepth;
  FrameFiles files = FrameFiles::kPng;  // the folder's kind of frame files
  std::string list;                     // the list file's path
  // Play order; shared with every other reader of the list (list_cache.h), never changed.
  std::shared_ptr<const rgbd::FrameList> frames;
  rgbd::PngSize size;             // the recording's frame size
  float frameRate = 30.0f;        // mean rate of the list
  double framePeriod = 1.0 / 30;  // seconds
  // At `size`: the recording's own, else what its kind of folder is known to have been made
  // with (playback_calibration.h).
  StreamCalibration calibration{};

  // Guarded by the source's mutex.
  std::vector<bool> bad;  // per frame: found unreadable once, skipped without a second report
  size_t position = 0;    // the frame the next read delivers
  uint64_t seeks = 0;     // bumped by every position change
  bool anchored = false;
  Clock::time_point anchorTime;  // when the frame stamped anchorStamp was delivered
  double anchorStamp = 0;
  size_t skipReports = 0;  // frames reported unreadable

  // Reports a frame skipped for `error` (which names it): the first rgbd::kMaxLineReports one
  // by one, then one line saying that further ones go unreported, so that a list of a million
  // missing frames does not flood the terminal. Guarded by the source's mutex once playing.
  void ReportSkipped(const std::string& error, std::FILE* diagnostics);
};

class PlaybackSource {
 public:
  // Reads the lists (INDEX.txt for a libfreenect dump folder) and the metadata of `folder` and the
  // header of each track's first sound frame (blocking: file system). Null when no track is
  // playable; every problem is written to `diagnostics` (borrowed; must outlive the source) naming
  // the file.
  static std::shared_ptr<PlaybackSource> Open(const std::string& folder, std::FILE* diagnostics);

  const std::string& Folder() const { return folder_; }
  std::FILE* Diagnostics() const { return diagnostics_; }
  double DepthScale() const { return depthScale_; }
  size_t TrackCount() const { return tracks_.size(); }
  Track& TrackAt(size_t index) { return tracks_[index]; }

  // Guards every track's mutable part and the playback state below; `changed` wakes the
  // streams' workers when either changes or a read arrives.
  std::mutex mutex;
  std::condition_variable changed;
  bool realtime = true;     // pace reads by the timestamps
  bool paused = false;      // reads repeat the frame at the position
  size_t lastRead = 0;      // the track read most recently
  uint64_t generation = 0;  // bumped by every property change

  // With `mutex` held: lets every track start its pace afresh and wakes the workers.
  void ChangedLocked();

 private:
  PlaybackSource() = default;

  std::string folder_;
  std::FILE* diagnostics_ = stderr;
  double depthScale_ = rgbd::kPublicDepthScale;
  std::vector<Track> tracks_;  // colour first, then depth, as present
};

}  // namespace depthscope::playback
