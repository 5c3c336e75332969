// A stream's measured frame rate: frames per second over a window of the most recent frames.
#pragma once

#include <array>
#include <cstddef>

namespace depthscope::panel {

class FrameRateMeter {
 public:
  // Frames the rate is measured over (the rate spans kWindow - 1 intervals).
  static constexpr size_t kWindow = 30;

  // A frame shown at `seconds` (any steady clock; never decreasing).
  void Add(double seconds);
  // Frames per second between the oldest and newest frame held; 0 before two frames or when
  // they share one time.
  double Rate() const;

 private:
  std::array<double, kWindow> times_{};
  size_t next_ = 0;   // slot the next frame goes to
  size_t count_ = 0;  // frames held, up to kWindow
};

}  // namespace depthscope::panel
