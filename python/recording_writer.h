// Writes frames given from Python into a recording folder, the layout the viewer's --record
// writes (capture/recording/frame_recorder.h), through the same recorder.
//
// Threads: the caller's, one call at a time; the recorder writes each stream on a thread of its
// own. Blocking points are named at their declarations.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "capture/recording/frame_recorder.h"

namespace depthscope::python {

struct RecordingCounts {
  uint64_t depthWritten = 0;
  uint64_t depthDropped = 0;
  uint64_t colourWritten = 0;
  uint64_t colourDropped = 0;
};

class RecordingWriter {
 public:
  // Refuses a folder the viewer would refuse (CaptureError with its line); touches nothing
  // until the first frame. `depthUnitsPerMetre` goes into the recording's metadata;
  // `queueFrames` is each stream's queue length. Blocking on the file system.
  RecordingWriter(const std::string& folder, double depthUnitsPerMetre, size_t queueFrames);
  // Finish.
  ~RecordingWriter();
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Queue one depth frame (height x width samples, rows packed) or colour frame (RGB, rows
  // packed) taken at `stamp` (seconds). The first frame of a stream adds it (blocking on the
  // file system). False when the frame was dropped for a full queue; CaptureError with the
  // recorder's line when the recording stopped or the stream cannot be added, or at another
  // size than its first frame.
  bool WriteDepth(const uint16_t* samples, int32_t width, int32_t height, double stamp);
  bool WriteColour(const uint8_t* rgb, int32_t width, int32_t height, double stamp);

  // Blocking: writes what is queued and ends the writers. The counts; later calls give them
  // again. `Summary` then holds the recorder's summary line.
  RecordingCounts Finish();
  const std::string& Summary() const { return summary; }

 private:
  bool Write(rgbd::StreamKind kind, const uint8_t* pixels, size_t pitch, int32_t width,
             int32_t height, double stamp);
  // Finishes and throws with what the recorder reported.
  [[noreturn]] void Fail();
  // What the recorder wrote to its diagnostics so far, without the final newline.
  std::string Reported();

  double depthUnitsPerMetre;
  size_t queueFrames;
  // The recorder's diagnostics, kept to raise them; read only once its writers have ended.
  char* reportBuffer = nullptr;
  size_t reportSize = 0;
  std::FILE* reports = nullptr;
  std::unique_ptr<recording::FrameRecorder> recorder;
  std::vector<uint8_t> bgra;  // a colour frame converted for the recorder
  bool finished = false;
  RecordingCounts counts;
  std::string summary;
};

}  // namespace depthscope::python
