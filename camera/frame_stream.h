// The frames a Camera or Recording hands out, from the viewer's frame source
// (pipeline/frame_source.h): each image copied once out of its lock into a buffer of the
// stream's own, which the current Frame's views lend. Not installed: Camera and Recording are
// its only users.
//
// Ownership: the frame source (its pipelines and their sessions) and the pixel buffers.
// Threads: one thread at a time, no locks; the runtime completes reads on threads of its own,
// seen only through the pipelines. Blocking points are named at their declarations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera/depth_unit.h"
#include "camera/frame.h"
#include "camera/frame_size.h"
#include "pipeline/frame_source.h"

namespace depthscope {

class FrameStream {
 public:
  enum class Outcome {
    kFrame,  // Current() holds the next frame
    kLost,   // the device is lost (the pipeline paused 10 ms); no frame
    kNone,   // no frame this time: a read failed or gave no image; the next one started
    kEnded,  // a recording's end, or closed
  };

  // Makes and sets up the pipelines of the requested streams (at least one): on the camera when
  // `path` is empty, else on the recording it names (UTF-8). Blocking: the session bootstrap
  // (reads the store, loads the core library) and stream location (opens the device or the
  // recording). Throws CameraError with the viewer's lines: kStatusFailed (no runtime, a name
  // that is not UTF-8), kStatusLocateFailed (no device offers a stream). Playback's problems go
  // to standard error, each line once.
  FrameStream(const std::string& path, std::optional<FrameSize> depth,
              std::optional<FrameSize> colour);
  // Close.
  ~FrameStream();
  FrameStream(const FrameStream&) = delete;
  FrameStream& operator=(const FrameStream&) = delete;

  // Playback at the recorded pace or as fast as frames decode; nothing on the camera.
  void SetRealtime(bool realtime);
  // Blocking: until each requested stream has delivered a frame, the device turns out lost, or
  // the recording ends. Current() is replaced only on kFrame.
  Outcome Next();
  const Frame& Current() const { return current; }
  // The last Next found the device lost.
  bool DeviceLost() const { return lost; }
  // The line a lost device is reported with.
  std::string DescribeLoss();
  double MetresPerSample() const { return metresPerSample; }
  // DepthColourSource::Controls and SetControl; none (as a device without controls) once
  // closed.
  std::vector<DeviceControl> Controls() {
    return source ? source->Controls() : std::vector<DeviceControl>{};
  }
  ControlSetResult SetControl(std::string_view name, float value) {
    return source ? source->SetControl(name, value) : SetDeviceControl(nullptr, name, value);
  }
  // Blocking: stops and destroys the pipelines, releasing their sessions. Later calls do
  // nothing; Next then reports kEnded.
  void Close();

 private:
  using Stream = DepthColourSource::Stream;
  Outcome Take(Stream stream);

  std::unique_ptr<DepthColourSource> source;  // null once closed
  std::vector<uint8_t> depthPixels;
  std::vector<uint8_t> colourPixels;
  DepthView depth;
  ColourView colour;
  FrameTime depthTime{};
  FrameTime colourTime{};
  Frame current;
  std::optional<Stream> lostStream;
  bool lost = false;
  double metresPerSample = kMetresPerMillimetre;
  int64_t delivered = 0;
};

}  // namespace depthscope
