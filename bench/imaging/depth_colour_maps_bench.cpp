// The depth colour maps beside depthToGray on a 640 x 480 frame of the virtual camera's scene
// (millimetres, with no-reading holes). Each map should take at most twice depthToGray's time;
// compare pairs from the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "imaging/depth_colour_maps.h"
#include "imaging/image_ops.h"
#include "vcam/scene.h"

namespace depthscope::imaging {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
// A fixed range a panel would offer: 0.5 m to 4.5 m.
constexpr uint16_t kNear = 500;
constexpr uint16_t kFar = 4500;

const std::vector<uint16_t>& SceneFrame() {
  static const std::vector<uint16_t> frame = [] {
    std::vector<uint16_t> samples(size_t{kWidth} * kHeight);
    vcam::RenderSceneDepth(1.0, false, kWidth, kHeight, samples.data(), kWidth * sizeof(uint16_t));
    return samples;
  }();
  return frame;
}

// Fixed: the given range. Automatic: the frame's reading extremes, found in the loop as a
// viewer would per frame.
enum class Range { kFixed, kAutomatic };

using MapFn = void (*)(uint8_t*, const uint16_t*, int32_t, int32_t, uint16_t, uint16_t);
using ExtremesFn = bool (*)(const uint16_t*, int32_t, int32_t, uint16_t*, uint16_t*);

template <MapFn kMap, ExtremesFn kExtremes, size_t kBytesPerPixel>
void RunMap(benchmark::State& state, Range range) {
  const std::vector<uint16_t>& frame = SceneFrame();
  std::vector<uint8_t> picture(frame.size() * kBytesPerPixel);
  for (auto _ : state) {
    uint16_t nearSample = kNear;
    uint16_t farSample = kFar;
    if (range == Range::kAutomatic) {
      kExtremes(frame.data(), kWidth, kHeight, &nearSample, &farSample);
    }
    kMap(picture.data(), frame.data(), kWidth, kHeight, nearSample, farSample);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

template <void (*kGray)(uint8_t*, const uint16_t*, int32_t, int32_t, bool)>
void RunGray(benchmark::State& state) {
  const std::vector<uint16_t>& frame = SceneFrame();
  std::vector<uint8_t> picture(frame.size());
  for (auto _ : state) {
    kGray(picture.data(), frame.data(), kWidth, kHeight, true);
    benchmark::DoNotOptimize(picture.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

// The banded grey over a range, inverted as the viewer draws it.
template <void (*kBetween)(uint8_t*, const uint16_t*, int32_t, int32_t, bool, uint16_t, uint16_t)>
void GrayBetween(uint8_t* o, const uint16_t* i, int32_t w, int32_t h, uint16_t a, uint16_t b) {
  kBetween(o, i, w, h, true, a, b);
}

template <ExtremesFn kExtremes>
void RunExtremes(benchmark::State& state) {
  const std::vector<uint16_t>& frame = SceneFrame();
  for (auto _ : state) {
    uint16_t smallest = 0;
    uint16_t largest = 0;
    benchmark::DoNotOptimize(kExtremes(frame.data(), kWidth, kHeight, &smallest, &largest));
    benchmark::DoNotOptimize(smallest);
    benchmark::DoNotOptimize(largest);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_Vga_DepthToGray(benchmark::State& state) {
  RunGray<&depthToGray>(state);
}
void BM_Vga_DepthToGray_Reference(benchmark::State& state) {
  RunGray<&reference::depthToGray>(state);
}
BENCHMARK(BM_Vga_DepthToGray);
BENCHMARK(BM_Vga_DepthToGray_Reference);

void BM_Vga_DepthToGrayBetween(benchmark::State& state, Range range) {
  RunMap<&GrayBetween<&depthToGrayBetween>, &DepthReadingExtremes, 1>(state, range);
}
void BM_Vga_DepthToGrayBetween_Reference(benchmark::State& state, Range range) {
  RunMap<&GrayBetween<&reference::depthToGrayBetween>, &reference::DepthReadingExtremes, 1>(state,
                                                                                            range);
}
void BM_Vga_DepthToLinearGray(benchmark::State& state, Range range) {
  RunMap<&depthToLinearGray, &DepthReadingExtremes, 1>(state, range);
}
void BM_Vga_DepthToLinearGray_Reference(benchmark::State& state, Range range) {
  RunMap<&reference::depthToLinearGray, &reference::DepthReadingExtremes, 1>(state, range);
}
void BM_Vga_DepthToTurbo(benchmark::State& state, Range range) {
  RunMap<&depthToTurbo, &DepthReadingExtremes, 4>(state, range);
}
void BM_Vga_DepthToTurbo_Reference(benchmark::State& state, Range range) {
  RunMap<&reference::depthToTurbo, &reference::DepthReadingExtremes, 4>(state, range);
}
BENCHMARK_CAPTURE(BM_Vga_DepthToGrayBetween, fixed, Range::kFixed);
BENCHMARK_CAPTURE(BM_Vga_DepthToGrayBetween, automatic, Range::kAutomatic);
BENCHMARK_CAPTURE(BM_Vga_DepthToGrayBetween_Reference, fixed, Range::kFixed);
BENCHMARK_CAPTURE(BM_Vga_DepthToLinearGray, fixed, Range::kFixed);
BENCHMARK_CAPTURE(BM_Vga_DepthToLinearGray, automatic, Range::kAutomatic);
BENCHMARK_CAPTURE(BM_Vga_DepthToLinearGray_Reference, fixed, Range::kFixed);
BENCHMARK_CAPTURE(BM_Vga_DepthToTurbo, fixed, Range::kFixed);
BENCHMARK_CAPTURE(BM_Vga_DepthToTurbo, automatic, Range::kAutomatic);
BENCHMARK_CAPTURE(BM_Vga_DepthToTurbo_Reference, fixed, Range::kFixed);

void BM_Vga_DepthReadingExtremes(benchmark::State& state) {
  RunExtremes<&DepthReadingExtremes>(state);
}
void BM_Vga_DepthReadingExtremes_Reference(benchmark::State& state) {
  RunExtremes<&reference::DepthReadingExtremes>(state);
}
BENCHMARK(BM_Vga_DepthReadingExtremes);
BENCHMARK(BM_Vga_DepthReadingExtremes_Reference);

}  // namespace
}  // namespace depthscope::imaging
