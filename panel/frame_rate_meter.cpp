#include "panel/frame_rate_meter.h"

namespace depthscope::panel {

void FrameRateMeter::Add(double seconds) {
  times_[next_] = seconds;
  next_ = (next_ + 1) % kWindow;
  if (count_ < kWindow) ++count_;
}

double FrameRateMeter::Rate() const {
  if (count_ < 2) return 0.0;
  const double newest = times_[(next_ + kWindow - 1) % kWindow];
  const double oldest = times_[(next_ + kWindow - count_) % kWindow];
  const double span = newest - oldest;
  return span > 0.0 ? static_cast<double>(count_ - 1) / span : 0.0;
}

}  // namespace depthscope::panel
