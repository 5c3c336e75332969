#include "camera/frame_sequence.h"

#include <iterator>

#include "camera/camera_error.h"
#include "camera/frame_stream.h"

namespace depthscope {

// So that std::ranges algorithms take a Camera or Recording as they take a range-for.
static_assert(std::input_iterator<FrameSequence::Iterator>);
static_assert(std::sentinel_for<std::default_sentinel_t, FrameSequence::Iterator>);

FrameSequence::FrameSequence(std::unique_ptr<FrameStream> stream) : stream(std::move(stream)) {}

FrameSequence::~FrameSequence() = default;
FrameSequence::FrameSequence(FrameSequence&&) noexcept = default;
FrameSequence& FrameSequence::operator=(FrameSequence&&) noexcept = default;

const Frame* FrameSequence::NextFrame() {
  for (;;) {
    switch (stream ? stream->Next() : FrameStream::Outcome::kEnded) {
      case FrameStream::Outcome::kFrame:
        return &stream->Current();
      case FrameStream::Outcome::kEnded:
        ended = true;
        return nullptr;
      case FrameStream::Outcome::kLost:
        throw CameraError(stream->DescribeLoss(), kStatusDeviceLost);
      case FrameStream::Outcome::kNone:
        break;  // a failed read; the next one has started
    }
  }
}

const Frame* FrameSequence::Read() {
  switch (stream ? stream->Next() : FrameStream::Outcome::kEnded) {
    case FrameStream::Outcome::kFrame:
      return &stream->Current();
    case FrameStream::Outcome::kEnded:
      ended = true;
      return nullptr;
    case FrameStream::Outcome::kLost:
    case FrameStream::Outcome::kNone:
      return nullptr;
  }
  return nullptr;
}

bool FrameSequence::DeviceLost() const {
  return stream && stream->DeviceLost();
}

std::vector<CameraControl> FrameSequence::Controls() {
  std::vector<CameraControl> controls;
  if (!stream) return controls;
  for (const DeviceControl& c : stream->Controls())
    controls.push_back({std::string(c.name), std::string(c.unit), c.info, c.value});
  return controls;
}

void FrameSequence::SetControl(std::string_view name, float value) {
  const ControlSetResult result =
      stream ? stream->SetControl(name, value) : SetDeviceControl(nullptr, name, value);
  switch (result.outcome) {
    case ControlSetOutcome::kSet:
      return;
    case ControlSetOutcome::kUnknownName:
    case ControlSetOutcome::kAbsent:
      throw CameraError(result.problem, kStatusUnsupported);
    case ControlSetOutcome::kOutOfRange:
      throw CameraError(result.problem, kStatusOutOfRange);
    case ControlSetOutcome::kRefused:
      break;
  }
  throw CameraError(result.problem, kStatusFailed);
}

double FrameSequence::MetresPerSample() const {
  return stream ? stream->MetresPerSample() : 0.0;
}

void FrameSequence::Close() {
  if (stream) stream->Close();
  ended = true;
}

}  // namespace depthscope
