// Depth and colour frames from the camera or a recording, through the viewer's frame source
// (pipeline/frame_source.h), waiting for each. Each frame is copied once out of the locked
// images into buffers it owns.
//
// Threads: any thread, one call at a time (a mutex orders Next and Close); DeviceLost from any
// thread. The runtime completes reads on threads of its own, seen only through the pipelines.
// Blocking points are named at their declarations.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pipeline/frame_source.h"
#include "python/recycled_buffers.h"

namespace depthscope::python {

using depthscope::StreamSize;

using DepthBuffers = RecycledBuffers<uint16_t>;
using ColourBuffers = RecycledBuffers<uint8_t>;

// One frame, owning its pixels (buffers recycled once it is gone). A stream not requested has a
// null buffer and a zero size.
struct CapturedFrame {
  int32_t depthWidth = 0;
  int32_t depthHeight = 0;
  DepthBuffers::Buffer depth;  // depthHeight x depthWidth samples, rows packed
  int32_t colourWidth = 0;
  int32_t colourHeight = 0;
  ColourBuffers::Buffer colour;  // colourHeight x colourWidth x RGB, rows packed
  // Infrared as the camera gives it: one of the two buffers, 8- or 16-bit grey, rows packed.
  int32_t irWidth = 0;
  int32_t irHeight = 0;
  ColourBuffers::Buffer ir8;
  DepthBuffers::Buffer ir16;
  // When each frame was taken (the runtime's capture time, else the wall-clock time it was
  // fetched), in seconds on its clock (kClockWall: since the epoch; runtime/cam_records.h).
  double depthTime = 0;
  double colourTime = 0;
  uint32_t depthClock = 0;
  uint32_t colourClock = 0;
  // What Recorder.write lists each under (capture/recording/recording_stamp.h).
  double depthRecordingStamp = 0;
  double colourRecordingStamp = 0;
  double irTime = 0;
  uint32_t irClock = 0;
  int64_t index = 0;  // frames delivered before this one
};

enum class FetchOutcome {
  kFrame,  // the frame is filled in
  kNone,   // no frame this time: the device is lost, or a read failed (the next one started)
  kEnded,  // a recording's end, or the source is closed
};

class FrameSource {
 public:
  // Makes and initialises the pipelines of the requested streams (at least one), on the
  // camera when `fileName` is empty, else on the recording it names (UTF-8). Blocking: the
  // session bootstrap (reads the store, loads the core library) and stream location (opens
  // the device or the recording). Throws CaptureError with the viewer's diagnostics when a
  // pipeline cannot be set up. Playback's problems go to standard error, each line once.
  // `device` (empty: the first device serving each stream; the camera only) is a selector as
  // pipeline/device_choice.h reads it, checked against the devices before the pipelines open
  // (blocking: opens every device in turn): CaptureError with the one line refusing it.
  // `alignedDepth` (the camera only, with depth and colour) asks the depth stream's device to
  // lay depth on the colour stream's pixel grid, as the viewer's --aligned-depth: CaptureError
  // (kStatusFailed) with the one line refusing it when its depth calibration then does not say
  // registered, the pipelines closed again.
  FrameSource(const std::string& fileName, std::optional<StreamSize> depth,
              std::optional<StreamSize> colour, std::optional<StreamSize> infrared = std::nullopt,
              const std::string& device = "", bool alignedDepth = false);
  // Close.
  ~FrameSource();
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  // Playback at the recorded pace (the viewer's default) or as fast as frames decode.
  void SetRealtime(bool realtime);
  // Blocking: until each requested stream has delivered a frame, the device turns out lost
  // (after the pipelines' 10 ms pause), or the recording ends.
  FetchOutcome Next(CapturedFrame& frame);
  // The calibration in use for `stream` (DepthColourSource::Calibration), depth's unit the
  // recording's depth scale when it names none; none when the stream is not read, the source
  // is closed or the runtime cannot tell.
  std::optional<StreamCalibration> Calibration(DepthColourSource::Stream stream);
  // The camera controls of the device (DepthColourSource::Controls); none once closed. Waits
  // for a Next in progress (blocking up to a frame).
  std::vector<DeviceControl> Controls();
  // Sets one on every stream's device (DepthColourSource::SetControl); once closed, as a device
  // without controls answers. Waits for a Next in progress, as Controls.
  ControlSetResult SetControl(std::string_view name, float value);
  // The last Next found the device lost.
  bool DeviceLost() const { return lost.load(std::memory_order_acquire); }
  // Blocking: stops and destroys the frame source's pipelines (infrared and colour first),
  // releasing their sessions. Later calls do nothing; Next then reports kEnded.
  void Close();

 private:
  FetchOutcome Take(DepthColourSource::Stream stream, CapturedFrame& frame);
  // The locked infrared image into the frame's 8- or 16-bit buffer; false for another format.
  bool CopyInfrared(const LockedImage& image, const ImageInfo& info, CapturedFrame& frame);

  std::mutex mutex;                           // orders Next and Close
  std::unique_ptr<DepthColourSource> source;  // null until set up
  std::atomic<bool> lost{false};
  std::shared_ptr<DepthBuffers> depthBuffers = DepthBuffers::Make();
  std::shared_ptr<ColourBuffers> colourBuffers = ColourBuffers::Make();
  int64_t delivered = 0;
};

}  // namespace depthscope::python
