// A stream of a Kinect: the kit's hooks handed to the process's libfreenect context, whose
// event thread fills and completes the reads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "freenect/kinect_context.h"
#include "provider_kit/provider_kit.h"

namespace depthscope::freenect {

class KinectStreamBackend final : public kit::StreamBackend {
 public:
  // `registered`: per profile, the depth stream's calibration in the registered depth mode
  // (empty: a stream that has none).
  KinectStreamBackend(std::shared_ptr<KinectContext> context, int32_t device, KinectStream stream,
                      std::vector<StreamCalibration> registered)
      : context_(std::move(context)),
        device_(device),
        stream_(stream),
        registered_(std::move(registered)) {}

  // Blocks until the event thread has started the Kinect's stream.
  void Start() override;
  // Reader's thread: queues the read for the next frame; -202 while the Kinect is lost.
  CamStatus BeginRead(kit::PendingRead& read) override;
  // Blocks until the event thread has stopped the stream; waiting reads complete with -3.
  void Stop() override;
  // While the Kinect gives registered depth: the colour camera's lens, registered.
  std::optional<StreamCalibration> ChangedCalibration(uint32_t index) const override;

 private:
  const std::shared_ptr<KinectContext> context_;
  const int32_t device_;
  const KinectStream stream_;
  const std::vector<StreamCalibration> registered_;
};

}  // namespace depthscope::freenect
