// The lines a stream writes to its recording's diagnostics stream (the one CamSession_OpenRecording
// was given): a message dropped, once per kind of fault, so that a publisher sending bad data at
// 30 Hz costs one line, not thirty a second; its publisher gone (the device lost) and back.
// Each line names the address and the stream:
//   depthscope: ros2:cam depth: a message dropped: less data than height x step (further ones
//     alike are dropped silently)
//   depthscope: ros2:cam depth: the publisher is gone (device lost)
//   depthscope: ros2:cam depth: the publisher is back (restored)
// Threads: the stream's worker only.
#pragma once

#include <array>
#include <cstdio>
#include <string>

#include "ros2/image_message.h"

namespace depthscope::ros2 {

class StreamDiagnostics {
 public:
  // `diagnostics` is borrowed and outlives the stream (CamOpenRecordingFn's contract); `name`
  // is "ros2:cam depth".
  StreamDiagnostics(std::FILE* diagnostics, std::string name)
      : diagnostics_(diagnostics), name_(std::move(name)) {}

  void Dropped(ImageFault fault);
  void Lost();
  void Restored();

 private:
  void Line(const char* text, const char* after);

  std::FILE* const diagnostics_;
  const std::string name_;
  std::array<bool, kImageFaultKinds> told_{};
};

}  // namespace depthscope::ros2
