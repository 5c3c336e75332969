// Writes frames to an RGB-D folder: rgb/ and depth/ PNGs named by timestamp, listed in rgb.txt
// and depth.txt, and the depth scale in depthscope.txt. One recorder makes one recording, which
// several captures may share (the viewer's depth and colour pipelines each add their stream).
// Each stream is written on a thread of its own; the frame loop only copies a frame into a
// free slot of the stream's bounded queue, and when the writer falls behind and no slot is
// free the frame is dropped and counted, never waited for (the viewer's recorder). A recorder
// made with WhenFull::kWait waits for the writer instead and drops nothing: for frames that
// come from a script rather than a camera that will not wait.
//
// Nothing already there is replaced nor followed: the folder is opened without following a
// link, and its files and frame folders are created new inside it by descriptor. A frame file is
// written under a temporary name, synced to the disk and renamed (see frame_file.h), and only
// then listed: the lists name only whole files even after the process is killed or the power
// cut; a temporary file such a stop leaves behind is never listed. The first failure (a file that
// cannot be made, a write error, a full disk) stops the whole recording with one line on
// `diagnostics` saying how many frames were kept; the lists then name exactly those frames. Finish
// writes one summary line.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "depthscope/capture/recording/line_file.h"
#include "depthscope/capture/recording/recording_folder.h"
#include "depthscope/capture/recording/recording_queue.h"
#include "depthscope/rgbd_files/rgbd_folder.h"
#include "depthscope/runtime/cam_records.h"

namespace depthscope::recording {

struct RecordedStream {
  rgbd::StreamKind kind;
  uint32_t width;
  uint32_t height;
  // Written into the metadata file with the depth scale, when the stream's runtime tells it.
  std::optional<StreamCalibration> calibration = std::nullopt;
};

class FrameRecorder {
 public:
  static constexpr size_t kDefaultQueueSlots = 8;

  // Touches nothing on disk until a stream is added. `diagnostics` is borrowed and must outlive
  // the recorder. `whenFull` is what a stream's full queue does to a submitted frame.
  FrameRecorder(std::string folder, std::FILE* diagnostics, WhenFull whenFull = WhenFull::kDrop);
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;
  // Finish.
  ~FrameRecorder();

  // Makes the folder when needed, the stream's frame folder, its list (with its header) and,
  // for depth, the metadata file with `depthScale` units per metre, and the stream's
  // calibration into it (a colour stream's once depth has made the file); then starts the stream's
  // writer with a queue of `queueSlots` frames. A kind already added at the same size is kept.
  // False when the recording has stopped, now (reported) or before. Blocks on the file system;
  // not to be called with Finish.
  bool AddStream(const RecordedStream& stream, double depthScale, size_t queueSlots);

  // Any thread: copies one frame (depth: host-order 16-bit samples; colour: BGRA) read at
  // `pitch` bytes per row and queues it; false when it was dropped (queue full, or a stream
  // or size not added) or the recording has stopped. Never allocates; waits for the writer
  // only with WhenFull::kWait, while the stream's queue is full.
  // Stamps of one stream are made to name strictly increasing files, to the microsecond: a
  // stamp whose name is not after the last one's is moved a microsecond past it.
  bool Submit(rgbd::StreamKind kind, double stamp, const uint8_t* pixels, size_t pitch,
              uint32_t width, uint32_t height);

  // Writes what is queued (unless stopped), ends the writers (blocking until they have) and,
  // once a stream was added, writes the summary line: the folder, then per stream the frames
  // written and dropped. Later calls do nothing.
  void Finish();

  // A failure stopped the recording.
  bool Failed() const { return stopped_.load(std::memory_order_acquire); }
  // A stream was added: the recording started.
  bool Started() const { return Find(rgbd::StreamKind::kDepth) || Find(rgbd::StreamKind::kColour); }
  // Frames of `kind` listed so far, and dropped for a full queue.
  uint64_t Written(rgbd::StreamKind kind) const;
  uint64_t Dropped(rgbd::StreamKind kind) const;
  const std::string& Folder() const { return folder_; }

 private:
  struct StreamWriter;

  StreamWriter* Find(rgbd::StreamKind kind) const;
  // A writer thread: writes each queued frame until its queue is closed and drained.
  void Write(StreamWriter& writer);
  void WriteFrame(StreamWriter& writer, const FrameSlot& slot);
  // Stops the recording on the first failure, with `line` on `diagnostics` (the Locked form
  // with `mutex_` held); later failures are not reported. StopWriting adds the frames kept.
  void StopWriting(const std::string& error);
  void StopLocked(const std::string& line);
  // "; recording stopped, N depth and M colour frames kept", with `mutex_` held.
  std::string StoppedText() const;
  // For a stream that could not be added: "; not recording", or StoppedText once another
  // stream records.
  std::string NotStartedText() const;
  std::string KeptText() const;

  const std::string folder_;
  RecordingFolder recordingFolder_;  // guarded; open once the first stream is added
  std::FILE* const diagnostics_;
  const WhenFull whenFull_;
  // Guards adding streams, listing frames and stopping, so that the count of frames kept in
  // the stop line is the lists' exactly.
  mutable std::mutex mutex_;
  // Indexed by kind; set once by AddStream, read by Submit on any thread.
  std::array<std::atomic<StreamWriter*>, 2> streams_{};
  std::array<std::unique_ptr<StreamWriter>, 2> owned_;  // guarded
  std::atomic<bool> stopped_{false};
  bool finished_ = false;                               // guarded
  LineFile metadata_;                                   // guarded; made with the depth stream
  bool metadataMade_ = false;                           // guarded
  std::optional<StreamCalibration> colourCalibration_;  // guarded; waits for the metadata file
};

}  // namespace depthscope::recording
