#include "capture/recording/frame_recorder.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "capture/recording/frame_file.h"
#include "rgbd_files/png_io.h"
#include "rgbd_files/recorded_calibration.h"
#include "runtime/printable_text.h"

namespace depthscope::recording {

namespace {

size_t PixelBytes(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? 2 : 4;
}

size_t IndexOf(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? 1 : 0;
}

const char* NameOf(rgbd::StreamKind kind) {
  return kind == rgbd::StreamKind::kDepth ? "depth" : "colour";
}

// Each frame is listed only once it is whole under its name, on the disk: a killed process or
// a power cut never leaves a list naming a partial file. The syncs cost the writer thread about
// 6 ms a 320x240 depth frame and 11 ms a 640x480 colour frame on an ext4 disk (BM_WriteFrameFile),
// within a 30 fps stream's 33 ms, and the frame loop never waits for them (BM_RecorderAt30Fps
// drops nothing).
constexpr FrameDurability kFrameDurability = FrameDurability::kPowerCut;

// The summary and the stop line name depth first.
constexpr rgbd::StreamKind kReportOrder[] = {rgbd::StreamKind::kDepth, rgbd::StreamKind::kColour};

}  // namespace

struct FrameRecorder::StreamWriter {
  StreamWriter(const RecordedStream& stream, size_t queueSlots, WhenFull whenFull)
      : stream(stream),
        queue(queueSlots, size_t{stream.width} * stream.height * PixelBytes(stream.kind),
              whenFull) {}

  const RecordedStream stream;
  RecordingQueue queue;
  RecordingFolder frames;  // its frame folder, made by this recording
  LineFile list;           // the writer thread's once started
  std::atomic<uint64_t> written{0};
  double lastStamp = -HUGE_VAL;  // the producer's, as named
  std::thread thread;
};

FrameRecorder::FrameRecorder(std::string folder, std::FILE* diagnostics, WhenFull whenFull)
    : folder_(std::move(folder)), diagnostics_(diagnostics), whenFull_(whenFull) {}

FrameRecorder::~FrameRecorder() {
  Finish();
}

FrameRecorder::StreamWriter* FrameRecorder::Find(rgbd::StreamKind kind) const {
  return streams_[IndexOf(kind)].load(std::memory_order_acquire);
}

bool FrameRecorder::AddStream(const RecordedStream& stream, double depthScale, size_t queueSlots) {
  std::lock_guard lock(mutex_);
  if (Failed()) return false;
  if (finished_) return false;
  if (const StreamWriter* existing = Find(stream.kind)) {
    return existing->stream.width == stream.width && existing->stream.height == stream.height;
  }
  auto writer = std::make_unique<StreamWriter>(stream, queueSlots, whenFull_);
  std::string error;
  const char* frames = rgbd::FolderName(stream.kind);
  const char* list = rgbd::ListName(stream.kind);
  if ((!recordingFolder_.IsOpen() && !recordingFolder_.OpenOrMake(folder_, &error)) ||
      !writer->frames.MakeNew(recordingFolder_, frames, rgbd::PathIn(folder_, frames), &error) ||
      !writer->list.Create(recordingFolder_.Descriptor(), list, rgbd::PathIn(folder_, list),
                           &error) ||
      !writer->list.Append(rgbd::ListHeader(stream.kind, "depthscope recording"), &error)) {
    StopLocked(error + NotStartedText());
    return false;
  }
  if (stream.kind == rgbd::StreamKind::kDepth) {
    std::string text = rgbd::DepthScaleText(depthScale);
    if (stream.calibration) text += rgbd::CalibrationText(stream.kind, *stream.calibration);
    if (colourCalibration_)
      text += rgbd::CalibrationText(rgbd::StreamKind::kColour, *colourCalibration_);
    if (!metadata_.Create(recordingFolder_.Descriptor(), rgbd::kMetadataFile,
                          rgbd::PathIn(folder_, rgbd::kMetadataFile), &error) ||
        !metadata_.Append(text, &error)) {
      StopLocked(error + NotStartedText());
      return false;
    }
    metadataMade_ = true;
  } else if (stream.calibration) {
    // A file of colour alone would read as one without a depth scale: colour waits for depth.
    colourCalibration_ = stream.calibration;
    if (metadataMade_ &&
        !metadata_.Append(rgbd::CalibrationText(stream.kind, *stream.calibration), &error)) {
      StopLocked(error + NotStartedText());
      return false;
    }
  }
  StreamWriter* started = writer.get();
  started->thread = std::thread([this, started] { Write(*started); });
  owned_[IndexOf(stream.kind)] = std::move(writer);
  streams_[IndexOf(stream.kind)].store(started, std::memory_order_release);
  return true;
}

bool FrameRecorder::Submit(rgbd::StreamKind kind, double stamp, const uint8_t* pixels, size_t pitch,
                           uint32_t width, uint32_t height) {
  if (Failed()) return false;
  StreamWriter* writer = Find(kind);
  const size_t rowBytes = size_t{width} * PixelBytes(kind);
  FrameSlot* slot = writer != nullptr && pixels != nullptr && pitch >= rowBytes &&
                            width == writer->stream.width && height == writer->stream.height
                        ? writer->queue.Acquire()
                        : nullptr;
  if (slot == nullptr) return false;
  // Names, not stamps, must rise: two stamps within a microsecond would name one file.
  double named = rgbd::NamedStamp(stamp);
  if (named <= writer->lastStamp) named = rgbd::NamedStamp(writer->lastStamp + 1e-6);
  writer->lastStamp = named;
  slot->kind = kind;
  slot->stamp = named;
  slot->width = width;
  slot->height = height;
  slot->pitch = rowBytes;
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(slot->pixels.get() + y * rowBytes, pixels + y * pitch, rowBytes);
  }
  writer->queue.Publish(slot);
  return true;
}

void FrameRecorder::Write(StreamWriter& writer) {
  while (FrameSlot* slot = writer.queue.Next()) {
    // Once stopped, what is still queued is let go unwritten.
    if (!Failed()) WriteFrame(writer, *slot);
    writer.queue.Recycle(slot);
  }
}

void FrameRecorder::WriteFrame(StreamWriter& writer, const FrameSlot& slot) {
  const std::string stamp = rgbd::StampText(slot.stamp);
  const std::string name = stamp + ".png";
  const std::string file = std::string(rgbd::FolderName(slot.kind)) + "/" + name;
  const std::string path = rgbd::PathIn(folder_, file);
  const rgbd::PngKind kind =
      slot.kind == rgbd::StreamKind::kDepth ? rgbd::PngKind::kDepth16 : rgbd::PngKind::kRgb8;
  std::string error;
  if (!WriteFrameFile(writer.frames, name, path, kind, slot.width, slot.height, slot.pixels.get(),
                      slot.pitch, kFrameDurability, &error)) {
    StopWriting(error);  // the partial file is gone already
    return;
  }
  std::lock_guard lock(mutex_);
  // The other stream failed meanwhile: its stop line counted the frames kept without this one.
  if (Failed() || !writer.list.Append(stamp + " " + file + "\n", &error)) {
    ::unlinkat(writer.frames.Descriptor(), name.c_str(), 0);
    if (!Failed()) StopLocked(error + StoppedText());
    return;
  }
  writer.written.fetch_add(1, std::memory_order_release);
}

void FrameRecorder::StopWriting(const std::string& error) {
  std::lock_guard lock(mutex_);
  if (!Failed()) StopLocked(error + StoppedText());
}

void FrameRecorder::StopLocked(const std::string& line) {
  if (stopped_.exchange(true, std::memory_order_acq_rel)) return;
  // The line names the folder and its files.
  std::fprintf(diagnostics_, "depthscope: %s\n", Printable(line).c_str());
  std::fflush(diagnostics_);
}

std::string FrameRecorder::NotStartedText() const {
  // Another stream may be recording already: what it wrote is kept.
  return Started() ? StoppedText() : "; not recording";
}

std::string FrameRecorder::StoppedText() const {
  return "; recording stopped, " + KeptText() + " kept";
}

std::string FrameRecorder::KeptText() const {
  std::string text;
  for (rgbd::StreamKind kind : kReportOrder) {
    if (Find(kind) == nullptr) continue;
    if (!text.empty()) text += " and ";
    text += std::to_string(Written(kind)) + " " + NameOf(kind);
  }
  return text.empty() ? "no frames" : text + " frames";
}

uint64_t FrameRecorder::Written(rgbd::StreamKind kind) const {
  const StreamWriter* writer = Find(kind);
  return writer != nullptr ? writer->written.load(std::memory_order_acquire) : 0;
}

uint64_t FrameRecorder::Dropped(rgbd::StreamKind kind) const {
  const StreamWriter* writer = Find(kind);
  return writer != nullptr ? writer->queue.Dropped() : 0;
}

void FrameRecorder::Finish() {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
  }
  std::string counts;
  for (rgbd::StreamKind kind : kReportOrder) {
    StreamWriter* writer = Find(kind);
    if (writer == nullptr) continue;
    writer->queue.Close();
    writer->thread.join();
    counts += std::string(counts.empty() ? ": " : "; ") + NameOf(kind) + " " +
              std::to_string(Written(kind)) + " written, " + std::to_string(Dropped(kind)) +
              " dropped";
  }
  if (counts.empty()) return;
  std::fprintf(diagnostics_, "depthscope: recorded into %s%s%s\n", Printable(folder_).c_str(),
               counts.c_str(), Failed() ? " (stopped by the failure above)" : "");
  std::fflush(diagnostics_);
}

}  // namespace depthscope::recording
