// A V4L2 capture node as a stream, read by a reader thread of ours.
//
// Reads are queued by BeginRead and completed by the reader thread, which runs the node in the
// front read's mode (VIDIOC_S_FMT, S_PARM, then mmap buffers: REQBUFS, QUERYBUF, mmap, QBUF,
// STREAMON; stopped and started again when the mode changes), and while a read waits, polls
// the node and a wake-up descriptor of its own, dequeues a frame, copies it into the read's
// frame and queues the buffer again. Frames that arrive while no read waits stay with the
// driver, which drops them as its buffers run out.
//
// Faults: a buffer flagged V4L2_BUF_FLAG_ERROR or shorter than its frame is dropped, and the
// read waits for the next frame. ENODEV or POLLERR is the device lost: the reads held complete
// with -202, the node is given up, and every read start is refused with -202 until a node of
// the same path arrives again (the reader follows the tree's node events, node_events.h) and opens
// as a capture node; the next read start then goes through. CutReadsShort and Stop wake the reader
// at once, whatever the frame interval.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "provider_kit/provider_kit.h"
#include "v4l2/node_events.h"
#include "v4l2/pixel_formats.h"

namespace depthscope::v4l2 {

class V4l2Stream final : public kit::StreamBackend {
 public:
  // Caller's thread (CreateStream): opens the node; -202 when it cannot be opened.
  static CamStatus Open(std::string path, StreamModes modes,
                        std::unique_ptr<kit::StreamBackend>* out);
  ~V4l2Stream() override;

  // Starts the reader thread.
  void Start() override;
  // Reader's thread, never blocks: -202 once the device is lost; otherwise queues the read.
  CamStatus BeginRead(kit::PendingRead& read) override;
  // Completes the queued reads with -304 at once; the one being copied completes with its frame.
  bool CutReadsShort() override;
  // Completes the reads held with -3, joins the reader thread, stops the node and closes it.
  void Stop() override;

 private:
  struct Mapping {
    void* address = nullptr;
    size_t length = 0;
  };

  V4l2Stream(std::string path, StreamModes modes, int node, int wake,
             std::unique_ptr<NodeEvents> events);

  // Any thread: wakes the reader from its poll.
  void Wake();
  // Reader thread: streams the node in mode `index`; false when the node refuses (lost).
  bool RunMode(uint32_t index);
  // Reader thread: STREAMOFF, unmaps and frees the buffers.
  void StopStreaming();
  // Reader thread: waits for the node or a wake-up; true when the node has a frame, false
  // after a wake-up; sets *lost on ENODEV or POLLERR.
  bool WaitForFrame(bool withNode, bool* lost);
  // Reader thread: dequeues a frame, copies it into the front read if it is whole; sets *lost
  // on ENODEV.
  void TakeFrame(bool* lost);
  // Reader thread, while lost: waits for a wake-up or the node's arrival; true when the node
  // is back and open again.
  bool WaitForReturn();
  // Reader thread, under mutex_: completes every read held with `status`.
  void CompleteHeld(std::unique_lock<std::mutex>& lock, CamStatus status);
  // The reader thread.
  void Work();

  const std::string path_;
  const StreamModes modes_;
  const int wake_;  // an eventfd: BeginRead, CutReadsShort and Stop wake the reader with it
  // The tree's node events, for the node's return; null without. The reader thread's.
  const std::unique_ptr<NodeEvents> events_;

  // The reader thread's own (and Open's, before it starts).
  int node_;
  bool streaming_ = false;
  uint32_t runningMode_ = 0;
  uint32_t bytesPerLine_ = 0;
  std::vector<Mapping> buffers_;
  FrameCopier copier_;

  std::mutex mutex_;
  kit::ReadQueue queue_;  // guarded by mutex_, as is everything below
  bool stopping_ = false;
  bool lost_ = false;
  std::thread reader_;
};

}  // namespace depthscope::v4l2
