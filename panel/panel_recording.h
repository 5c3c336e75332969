// Recording from the panel: the frames the viewer shows, handed to the capture's recorder
// (FrameRecorder) in the recording layout, which --play plays back. A snapshot is a one-frame
// recording made the same way.
//
// Threads: the caller's (the viewer's frame loop). Start, Stop and Snapshot block on the file
// system (Stop and Snapshot until the recorder's writers have written what is queued); Submit
// only copies into the recorder's queue.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "capture/points/point_cloud.h"
#include "capture/recording/frame_recorder.h"
#include "panel/panel_state.h"

namespace depthscope::panel {

// The frames to record: the depth samples (packed, host order) and the colour picture (packed
// RGBA, as the viewer holds it), both borrowed.
struct ShownFrames {
  const uint16_t* depth = nullptr;
  int32_t depthWidth = 0;
  int32_t depthHeight = 0;
  const uint8_t* colourRgba = nullptr;
  int32_t colourWidth = 0;
  int32_t colourHeight = 0;
  CaptureTime depthTaken{};  // when each was taken (pipeline/frame_source.h); clock 0: unknown
  CaptureTime colourTaken{};
};

// The folder the panel records into when the user typed none: "<prefix>-YYYYMMDD-HHMMSS" in
// the current folder, or that with "-2", "-3", ... when it exists. Never one that exists.
std::optional<std::string> NewTimeStampedFolder(const std::string& prefix);

// The PLY file of the depth frame's points in a snapshot's folder.
inline constexpr const char* kSnapshotCloudName = "cloud.ply";

class PanelRecording {
 public:
  // `diagnostics` (borrowed, must outlive the object) receives the recorder's lines.
  explicit PanelRecording(std::FILE* diagnostics) : diagnostics_(diagnostics) {}
  // Stops a recording still running.
  ~PanelRecording();
  PanelRecording(const PanelRecording&) = delete;
  PanelRecording& operator=(const PanelRecording&) = delete;

  // Starts recording both streams at the sizes of `frames` into `folder` (empty: a new
  // time-stamped folder), depth with `samplesPerMetre` units per metre. An empty string when
  // started, else why not (a folder that exists with a recording in it, one that cannot be
  // made, a recording already running); nothing is touched then.
  std::string Start(const std::string& folder, const ShownFrames& frames, double samplesPerMetre);
  // Queues the depth frame / the colour picture; dropped (and counted) when the writer is
  // behind. Nothing while not recording.
  void SubmitDepth(const ShownFrames& frames);
  void SubmitColour(const ShownFrames& frames);
  // Finishes the recording: writes what is queued and the summary line. Nothing when none runs.
  void Stop();
  bool Active() const { return recorder_ != nullptr; }

  // Writes `frames` as a one-frame recording into a new time-stamped folder
  // ("depthscope-snapshot-..."), and `cloud` (none: not known) beside it as kSnapshotCloudName;
  // the folder's name, or an error text starting "cannot".
  std::string Snapshot(const ShownFrames& frames, double samplesPerMetre,
                       const std::optional<PointCloud>& cloud = std::nullopt);

  // The running (or last) recording's folder and counts.
  void Fill(RecordingStatus* status) const;

 private:
  std::string StartInto(recording::FrameRecorder& recorder, const ShownFrames& frames,
                        double samplesPerMetre) const;
  static void Submit(recording::FrameRecorder& recorder, const ShownFrames& frames, bool depth,
                     std::vector<uint8_t>* bgra);

  std::FILE* diagnostics_;                              // borrowed
  std::unique_ptr<recording::FrameRecorder> recorder_;  // the running recording
  std::unique_ptr<recording::FrameRecorder> last_;      // the last one finished, for its counts
  std::vector<uint8_t> bgra_;  // the colour picture in the recorder's channel order
};

}  // namespace depthscope::panel
