#include "python/recording_writer.h"

#include <cstdlib>

#include "app/session_failure.h"
#include "capture/recording/recording_target.h"
#include "python/capture_error.h"
#include "python/frame_copy.h"

namespace depthscope::python {

RecordingWriter::RecordingWriter(const std::string& folder, double depthUnitsPerMetre,
                                 size_t queueFrames)
    : depthUnitsPerMetre(depthUnitsPerMetre), queueFrames(queueFrames) {
  if (const std::optional<std::string> problem = recording::RecordingTargetProblem(folder)) {
    throw CaptureError(DescribeRefusedTarget(true, folder, *problem), kStatusFailed);
  }
  reports = open_memstream(&reportBuffer, &reportSize);
  if (reports == nullptr) throw CaptureError("depthscope: out of memory", kStatusFailed);
  recorder = std::make_unique<recording::FrameRecorder>(folder, reports);
}

RecordingWriter::~RecordingWriter() {
  Finish();
  if (reports != nullptr) std::fclose(reports);
  std::free(reportBuffer);
}

bool RecordingWriter::WriteDepth(const uint16_t* samples, int32_t width, int32_t height,
                                 double stamp) {
  return Write(rgbd::StreamKind::kDepth, reinterpret_cast<const uint8_t*>(samples),
               static_cast<size_t>(width) * 2, width, height, stamp);
}

bool RecordingWriter::WriteColour(const uint8_t* rgb, int32_t width, int32_t height, double stamp) {
  bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  RgbToBgra(rgb, bgra.data(), width, height);
  return Write(rgbd::StreamKind::kColor, bgra.data(), static_cast<size_t>(width) * 4, width, height,
               stamp);
}

bool RecordingWriter::Write(rgbd::StreamKind kind, const uint8_t* pixels, size_t pitch,
                            int32_t width, int32_t height, double stamp) {
  if (finished) throw CaptureError("depthscope: the recording is closed", kStatusFailed);
  const recording::RecordedStream stream{kind, static_cast<uint32_t>(width),
                                         static_cast<uint32_t>(height)};
  if (!recorder->AddStream(stream, depthUnitsPerMetre, queueFrames)) {
    if (recorder->Failed()) Fail();
    // Not a failure of the recording: a frame that does not fit it.
    throw CaptureError(std::string("depthscope: a ") + rgbd::FolderName(kind) +
                           " frame of another size than the recording's first",
                       kStatusFailed);
  }
  if (recorder->Submit(kind, stamp, pixels, pitch, stream.width, stream.height)) return true;
  if (recorder->Failed()) Fail();
  return false;
}

void RecordingWriter::Fail() {
  Finish();
  throw CaptureError(Reported(), kStatusFailed);
}

std::string RecordingWriter::Reported() {
  std::fflush(reports);
  std::string text(reportBuffer != nullptr ? reportBuffer : "", reportSize);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

RecordingCounts RecordingWriter::Finish() {
  if (finished) return counts;
  finished = true;
  recorder->Finish();
  counts.depthWritten = recorder->Written(rgbd::StreamKind::kDepth);
  counts.depthDropped = recorder->Dropped(rgbd::StreamKind::kDepth);
  counts.colourWritten = recorder->Written(rgbd::StreamKind::kColor);
  counts.colourDropped = recorder->Dropped(rgbd::StreamKind::kColor);
  const std::string text = Reported();
  summary = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return counts;
}

}  // namespace depthscope::python
