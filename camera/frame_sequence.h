// Frames one after another, from the camera (Camera) or a recording (Recording), read with a
// range-for:
//   for (const depthscope::Frame& frame : camera) ...
// A single pass: each step fetches the next frame, and the frame before it is gone.
//
// Ownership: the sequence owns its pipelines, their sessions and the pixels its current frame
// lends; Close() or destruction releases them all.
// Threads: one thread at a time, no locks. The runtime completes reads on threads of its own,
// seen only through the pipelines. Blocking calls are named at their declarations.
// Errors: CameraError (camera/camera_error.h), as each call says.
#pragma once

#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "depthscope/camera/camera_control.h"
#include "depthscope/camera/frame.h"

namespace depthscope {

class FrameStream;

class FrameSequence {
 public:
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Frame;
    using difference_type = std::ptrdiff_t;
    using pointer = const Frame*;
    using reference = const Frame&;

    const Frame& operator*() const { return *frame; }
    const Frame* operator->() const { return frame; }
    // Blocking, throwing: as begin().
    Iterator& operator++() {
      frame = sequence->NextFrame();
      return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(std::default_sentinel_t) const { return frame == nullptr; }

   private:
    friend class FrameSequence;
    Iterator(FrameSequence* sequence, const Frame* frame) : sequence(sequence), frame(frame) {}
    FrameSequence* sequence;
    const Frame* frame;  // null at the end
  };

  // Blocking: until the next frame comes (each requested stream has delivered one), or the
  // recording ends, when the range is empty; at once once ended or closed. Throws CameraError
  // (kStatusDeviceLost) when the device turns out lost: a later call tries it again.
  Iterator begin() { return Iterator(this, NextFrame()); }
  std::default_sentinel_t end() const { return {}; }

  // Blocking, as begin(), but never throws: the next frame, or null when there is none this
  // time (the device is lost, DeviceLost() says so; a read failed) or at the end (Ended()).
  // Lent until the next call, Close or destruction.
  const Frame* Read();

  // The last read found the device lost.
  bool DeviceLost() const;
  // A recording's end was reached, or the sequence is closed.
  bool Ended() const { return ended; }
  // The device's camera controls, each with its range and value now; none from a recording or
  // once closed.
  std::vector<CameraControl> Controls();
  // Sets camera control `name` on the device (each stream's, alike); frames whose reads start
  // afterwards show it (the next frame's read is under way already). Throws CameraError with
  // one line naming the control: kStatusUnsupported for a control the device lacks (or a name
  // no control has), kStatusOutOfRange with its range for a value it does not take (nothing
  // changes), kStatusFailed when the device refuses.
  void SetControl(std::string_view name, float value);
  // Metres per depth sample: kMetresPerMillimetre from the cameras, a recording's own unit.
  double MetresPerSample() const;

  // Blocking: stops and destroys the pipelines (waiting for reads in flight), releasing their
  // sessions. Later calls do nothing; the range is then empty.
  void Close();

  FrameSequence(FrameSequence&&) noexcept;
  FrameSequence& operator=(FrameSequence&&) noexcept;

 protected:
  explicit FrameSequence(std::unique_ptr<FrameStream> stream);
  // Blocking: as Close().
  ~FrameSequence();

 private:
  // Null at the end; throws CameraError on a lost device.
  const Frame* NextFrame();

  std::unique_ptr<FrameStream> stream;
  bool ended = false;
};

}  // namespace depthscope
