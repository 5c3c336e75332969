#include "freenect/stream.h"

namespace depthscope::freenect {

void KinectStreamBackend::Start() {
  context_->StartStream(device_, stream_);
}

CamStatus KinectStreamBackend::BeginRead(kit::PendingRead& read) {
  return context_->BeginRead(device_, stream_, read);
}

void KinectStreamBackend::Stop() {
  context_->StopStream(device_, stream_);
}

std::optional<StreamCalibration> KinectStreamBackend::ChangedCalibration(uint32_t index) const {
  if (index >= registered_.size() || !context_->DepthRegistered(device_)) return std::nullopt;
  return registered_[index];
}

}  // namespace depthscope::freenect
