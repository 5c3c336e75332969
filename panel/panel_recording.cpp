#include "panel/panel_recording.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "capture/points/ply_file.h"
#include "capture/recording/recording_stamp.h"
#include "capture/recording/recording_target.h"
#include "imaging/image_ops.h"
#include "panel/folder_names.h"

namespace depthscope::panel {

namespace {

// The viewer's RGBA to the recorder's BGRA: the same swap both ways.
constexpr imaging::ChannelOrder kSwapRedBlue = {2, 1, 0};

}  // namespace

std::optional<std::string> NewTimeStampedFolder(const std::string& prefix) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return FreeName(TimeStampedName(prefix, local), [](const std::string& name) {
    std::error_code error;
    // Anything there, even a dangling link, is taken.
    return std::filesystem::symlink_status(name, error).type() !=
               std::filesystem::file_type::not_found ||
           (error && error != std::errc::no_such_file_or_directory);
  });
}

PanelRecording::~PanelRecording() {
  Stop();
}

std::string PanelRecording::StartInto(recording::FrameRecorder& recorder, const ShownFrames& frames,
                                      double samplesPerMetre) const {
  const bool depthAdded =
      recorder.AddStream({rgbd::StreamKind::kDepth, static_cast<uint32_t>(frames.depthWidth),
                          static_cast<uint32_t>(frames.depthHeight)},
                         samplesPerMetre, recording::FrameRecorder::kDefaultQueueSlots);
  const bool colourAdded =
      depthAdded &&
      recorder.AddStream({rgbd::StreamKind::kColour, static_cast<uint32_t>(frames.colourWidth),
                          static_cast<uint32_t>(frames.colourHeight)},
                         samplesPerMetre, recording::FrameRecorder::kDefaultQueueSlots);
  if (!colourAdded) return "cannot record into " + recorder.Folder() + " (see standard error)";
  return "";
}

std::string PanelRecording::Start(const std::string& folder, const ShownFrames& frames,
                                  double samplesPerMetre) {
  if (recorder_ != nullptr) return "a recording is running already";
  if (frames.depth == nullptr || frames.colourRgba == nullptr) return "no frames to record yet";
  std::string target = folder;
  if (target.empty()) {
    const std::optional<std::string> fresh = NewTimeStampedFolder("depthscope");
    if (!fresh) return "cannot find a free folder name here";
    target = *fresh;
  }
  // The command line's check: refused before anything is touched.
  if (const std::optional<std::string> problem = recording::RecordingTargetProblem(target)) {
    return "cannot record into " + target + ": " + *problem;
  }
  auto recorder = std::make_unique<recording::FrameRecorder>(target, diagnostics_);
  std::string problem = StartInto(*recorder, frames, samplesPerMetre);
  if (!problem.empty()) {
    recorder->Finish();
    last_ = std::move(recorder);
    return problem;
  }
  recorder_ = std::move(recorder);
  return "";
}

void PanelRecording::Submit(recording::FrameRecorder& recorder, const ShownFrames& frames,
                            bool depth, std::vector<uint8_t>* bgra) {
  const double stamp =
      recording::RecordingStamp(depth ? frames.depthTaken : frames.colourTaken, WallClockNow());
  if (depth) {
    if (frames.depth == nullptr) return;
    recorder.Submit(rgbd::StreamKind::kDepth, stamp, reinterpret_cast<const uint8_t*>(frames.depth),
                    static_cast<size_t>(frames.depthWidth) * 2,
                    static_cast<uint32_t>(frames.depthWidth),
                    static_cast<uint32_t>(frames.depthHeight));
    return;
  }
  if (frames.colourRgba == nullptr) return;
  const size_t bytes = static_cast<size_t>(frames.colourWidth) * frames.colourHeight * 4;
  bgra->resize(bytes);
  const int32_t pitch = frames.colourWidth * 4;
  imaging::ReorderChannels(frames.colourRgba, pitch, bgra->data(), pitch, frames.colourWidth,
                           frames.colourHeight, kSwapRedBlue);
  // The fourth byte is kept by the reorder: alpha from the picture.
  for (size_t i = 3; i < bytes; i += 4) (*bgra)[i] = frames.colourRgba[i];
  recorder.Submit(rgbd::StreamKind::kColour, stamp, bgra->data(), static_cast<size_t>(pitch),
                  static_cast<uint32_t>(frames.colourWidth),
                  static_cast<uint32_t>(frames.colourHeight));
}

void PanelRecording::SubmitDepth(const ShownFrames& frames) {
  if (recorder_ != nullptr) Submit(*recorder_, frames, true, &bgra_);
}

void PanelRecording::SubmitColour(const ShownFrames& frames) {
  if (recorder_ != nullptr) Submit(*recorder_, frames, false, &bgra_);
}

void PanelRecording::Stop() {
  if (recorder_ == nullptr) return;
  recorder_->Finish();
  last_ = std::move(recorder_);
}

std::string PanelRecording::Snapshot(const ShownFrames& frames, double samplesPerMetre,
                                     const std::optional<PointCloud>& cloud) {
  if (frames.depth == nullptr || frames.colourRgba == nullptr)
    return "cannot snapshot: no frames yet";
  const std::optional<std::string> folder = NewTimeStampedFolder("depthscope-snapshot");
  if (!folder) return "cannot snapshot: no free folder name here";
  if (const std::optional<std::string> problem = recording::RecordingTargetProblem(*folder)) {
    return "cannot snapshot into " + *folder + ": " + *problem;
  }
  recording::FrameRecorder recorder(*folder, diagnostics_);
  std::string problem = StartInto(recorder, frames, samplesPerMetre);
  if (problem.empty()) {
    Submit(recorder, frames, true, &bgra_);
    Submit(recorder, frames, false, &bgra_);
  }
  recorder.Finish();
  if (!problem.empty()) return problem;
  if (recorder.Failed() || recorder.Written(rgbd::StreamKind::kDepth) != 1 ||
      recorder.Written(rgbd::StreamKind::kColour) != 1) {
    return "cannot snapshot into " + *folder + " (see standard error)";
  }
  std::string error;
  if (cloud && !WritePlyFile(*folder + "/" + kSnapshotCloudName, *cloud, &error)) {
    return "cannot snapshot " + error;
  }
  return *folder;
}

void PanelRecording::Fill(RecordingStatus* status) const {
  const recording::FrameRecorder* shown = recorder_ != nullptr ? recorder_.get() : last_.get();
  status->active = recorder_ != nullptr;
  if (shown == nullptr) return;
  status->folder = shown->Folder();
  status->depthWritten = shown->Written(rgbd::StreamKind::kDepth);
  status->depthDropped = shown->Dropped(rgbd::StreamKind::kDepth);
  status->colourWritten = shown->Written(rgbd::StreamKind::kColour);
  status->colourDropped = shown->Dropped(rgbd::StreamKind::kColour);
  if (recorder_ != nullptr && recorder_->Failed()) {
    status->problem = "the recording stopped: a write failed (see standard error)";
  }
}

}  // namespace depthscope::panel
