#include "v4l2/frame_size_steps.h"

#include <algorithm>

namespace depthscope::v4l2 {

namespace {

constexpr std::pair<uint32_t, uint32_t> kCommonSizes[] = {
    {160, 120}, {320, 240}, {424, 240},  {640, 360},  {640, 480},
    {848, 480}, {960, 540}, {1280, 720}, {1280, 800}, {1920, 1080},
};
constexpr uint32_t kCommonRates[] = {5, 6, 10, 15, 25, 30, 60, 90};

// `value` lies in [min, max] on the grid min + k * step (a step of 0 or 1: any value).
bool OnStep(uint32_t value, uint32_t min, uint32_t max, uint32_t step) {
  if (value < min || value > max) return false;
  return step <= 1 || (value - min) % step == 0;
}

}  // namespace

std::vector<std::pair<uint32_t, uint32_t>> SizesInRange(uint32_t type,
                                                        const v4l2_frmsize_stepwise& r) {
  const bool continuous = type == V4L2_FRMSIZE_TYPE_CONTINUOUS;
  const uint32_t stepW = continuous ? 1 : r.step_width;
  const uint32_t stepH = continuous ? 1 : r.step_height;
  std::vector<std::pair<uint32_t, uint32_t>> out;
  for (const auto& size : kCommonSizes) {
    if (OnStep(size.first, r.min_width, r.max_width, stepW) &&
        OnStep(size.second, r.min_height, r.max_height, stepH))
      out.push_back(size);
  }
  const std::pair<uint32_t, uint32_t> largest{r.max_width, r.max_height};
  if (r.max_width > 0 && r.max_height > 0 &&
      std::find(out.begin(), out.end(), largest) == out.end())
    out.push_back(largest);
  return out;
}

std::vector<v4l2_fract> IntervalsInRange(uint32_t type, const v4l2_frmival_stepwise& r) {
  if (r.min.numerator == 0 || r.min.denominator == 0 || r.max.numerator == 0 ||
      r.max.denominator == 0)
    return {};
  const bool continuous = type == V4L2_FRMIVAL_TYPE_CONTINUOUS;
  if (!continuous && (r.step.numerator == 0 || r.step.denominator == 0)) return {};
  std::vector<v4l2_fract> out;
  bool fastestListed = false;
  for (const uint32_t rate : kCommonRates) {
    // 1/rate within [min.n/min.d, max.n/max.d], in whole numbers.
    const uint64_t n = rate;
    if (r.min.numerator * n > r.min.denominator) continue;
    if (r.max.numerator * n < r.max.denominator) continue;
    if (!continuous) {
      // (1/rate - min) / step = (min.d - rate*min.n) * step.d / (rate * min.d * step.n)
      const uint64_t over = (r.min.denominator - n * r.min.numerator) * r.step.denominator;
      const uint64_t unit = n * r.min.denominator * r.step.numerator;
      if (over % unit != 0) continue;
    }
    if (r.min.numerator * n == r.min.denominator) fastestListed = true;
    out.push_back(v4l2_fract{1, rate});
  }
  if (!fastestListed) out.push_back(r.min);
  return out;
}

}  // namespace depthscope::v4l2
