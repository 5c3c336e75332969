// Writes frames to an RGB-D folder on a thread of its own: rgb/ and depth/ PNGs named by
// timestamp, listed in rgb.txt and depth.txt, and the depth scale in depthscope.txt. The frame
// loop only copies a frame into a free slot of a bounded queue; when the writer falls behind
// and no slot is free the frame is dropped and counted, never waited for.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "capture/playback/rgbd_folder.h"
#include "capture/recording/recording_queue.h"

namespace depthscope::recording {

struct RecordedStream {
  rgbd::StreamKind kind;
  uint32_t width;
  uint32_t height;
};

class FrameRecorder {
 public:
  static constexpr size_t kDefaultQueueSlots = 8;

  // Makes `folder` and its layout for `streams` (each kind at most once), writes the list
  // headers (replacing lists of an earlier recording) and, with a depth stream, the metadata
  // file with `depthScale` units per metre; then starts the writer thread. Blocks on the file
  // system. Null, with the reason on `diagnostics`, when the folder cannot be written.
  // `diagnostics` is borrowed and must outlive the recorder.
  static std::unique_ptr<FrameRecorder> Start(const std::string& folder,
                                              const std::vector<RecordedStream>& streams,
                                              double depthScale, size_t queueSlots,
                                              std::FILE* diagnostics);
  FrameRecorder(const FrameRecorder&) = delete;
  FrameRecorder& operator=(const FrameRecorder&) = delete;
  // Writes what is queued, ends the writer (blocking until it has), closes the lists and
  // writes one line with the counts to `diagnostics`.
  ~FrameRecorder();

  // Caller's thread: copies one frame (depth: host-order 16-bit samples; colour: BGRA) read at
  // `pitch` bytes per row and queues it; false when it was dropped (queue full, or a stream
  // or size the recorder was not started for). Never waits for the writer or allocates.
  // Stamps of one stream are made strictly increasing, so that file names stay unique.
  bool Submit(rgbd::StreamKind kind, double stamp, const uint8_t* pixels, size_t pitch,
              uint32_t width, uint32_t height);

  uint64_t Dropped() const;
  // Frames written so far (writer thread's count).
  uint64_t Written() const { return written_.load(std::memory_order_acquire); }
  const std::string& Folder() const { return folder_; }

 private:
  struct StreamFiles {
    RecordedStream stream{};
    std::FILE* list = nullptr;  // writer thread's once started
    double lastStamp = -1;      // producer's
  };

  FrameRecorder(std::string folder, size_t queueSlots, size_t slotBytes, std::FILE* diagnostics);
  StreamFiles* Find(rgbd::StreamKind kind);
  // The writer thread: writes each queued frame until the queue is closed and drained.
  void Write();

  const std::string folder_;
  std::FILE* const diagnostics_;
  std::vector<StreamFiles> streams_;
  RecordingQueue queue_;
  std::atomic<uint64_t> written_{0};
  uint64_t failed_ = 0;  // writer thread's
  std::thread writer_;
};

}  // namespace depthscope::recording
