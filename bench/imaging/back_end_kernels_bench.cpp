// The back ends' per-frame kernels beside a memcpy of their output bytes, at 640x480 and
// 320x240 output: each kernel's floor is the Memcpy row with the same arguments from the same
// run (bytes per pixel, width, height). The row fills, which only write, have the Memset row
// with the same arguments as theirs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "imaging/depth_units.h"
#include "imaging/half_sampling.h"
#include "imaging/row_fill.h"

namespace depthscope::imaging {
namespace {

// The first-generation Kinect's model, as freenect/disparity_model.cpp gives it.
const ReciprocalDepthModel kKinect{1000.0 / 0.0030711016, 3.3309495161 / 0.0030711016, 1080};

struct Frames {
  Frames(size_t sourceBytes, size_t outputBytes, uint32_t lo, uint32_t hi)
      : source(sourceBytes), output(outputBytes) {
    std::mt19937 random(3);
    // 16-bit samples in lo..hi where the source is depth, any bytes for colour.
    for (size_t i = 0; i + 1 < source.size(); i += 2) {
      const auto v = static_cast<uint16_t>(lo + random() % (hi - lo + 1));
      std::memcpy(&source[i], &v, 2);
    }
  }
  std::vector<uint8_t> source;
  std::vector<uint8_t> output;
};

void Finish(benchmark::State& state, const Frames& frames) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frames.output.size()));
}

// Arguments: width, height of the output.
void BM_Memcpy(benchmark::State& state, uint32_t bytesPerPixel) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(size_t{w} * h * bytesPerPixel, size_t{w} * h * bytesPerPixel, 0, 65535);
  for (auto _ : state) {
    std::memcpy(frames.output.data(), frames.source.data(), frames.output.size());
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

void BM_TenthsToMillimetres(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(size_t{w} * h * 2, size_t{w} * h * 2, 0, 65535);
  for (auto _ : state) {
    TenthMillimetresToMillimetres(frames.source.data(), w * 2, frames.output.data(), w * 2, w, h,
                                  1);
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

void BM_KinectRawToMillimetres(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(size_t{w} * h * 2, size_t{w} * h * 2, 0, 2047);
  for (auto _ : state) {
    ReciprocalDepthToMillimetres(kKinect, frames.source.data(), w * 2, frames.output.data(), w * 2,
                                 w, h, 1);
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

// The half of a frame twice the size.
void BM_SampleHalf(benchmark::State& state, uint32_t bytesPerPixel) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(size_t{w} * h * 4 * bytesPerPixel, size_t{w} * h * bytesPerPixel, 0, 65535);
  for (auto _ : state) {
    SampleHalf(frames.source.data(), 2 * w * bytesPerPixel, frames.output.data(), w * bytesPerPixel,
               w, h, bytesPerPixel);
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

void BM_Memset(benchmark::State& state, uint32_t bytesPerPixel) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(0, size_t{w} * h * bytesPerPixel, 0, 0);
  for (auto _ : state) {
    std::memset(frames.output.data(), 0x5A, frames.output.size());
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

// A frame filled row by row, as vcam fills its flat spans.
void BM_FillSamples16(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(0, size_t{w} * h * 2, 0, 0);
  auto* samples = reinterpret_cast<uint16_t*>(frames.output.data());
  for (auto _ : state) {
    for (uint32_t y = 0; y < h; ++y) FillSamples16(samples + size_t{y} * w, w, 3500);
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

void BM_FillPixels32(benchmark::State& state) {
  const auto w = static_cast<uint32_t>(state.range(0));
  const auto h = static_cast<uint32_t>(state.range(1));
  Frames frames(0, size_t{w} * h * 4, 0, 0);
  for (auto _ : state) {
    for (uint32_t y = 0; y < h; ++y) {
      FillPixels32(frames.output.data() + size_t{y} * w * 4, w, 0xFFD6CEC4u);
    }
    benchmark::DoNotOptimize(frames.output.data());
    benchmark::ClobberMemory();
  }
  Finish(state, frames);
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({320, 240});
}
// The half of a frame is also made of the 320x240 frames.
void HalfSizes(benchmark::internal::Benchmark* b) {
  b->Args({640, 480})->Args({320, 240})->Args({160, 120});
}

BENCHMARK_CAPTURE(BM_Memcpy, depth16, 2)->Apply(HalfSizes);
BENCHMARK(BM_TenthsToMillimetres)->Apply(Sizes);
BENCHMARK(BM_KinectRawToMillimetres)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_SampleHalf, depth16, 2)->Apply(HalfSizes);
BENCHMARK_CAPTURE(BM_Memcpy, rgb24, 3)->Apply(HalfSizes);
BENCHMARK_CAPTURE(BM_SampleHalf, rgb24, 3)->Apply(HalfSizes);
BENCHMARK_CAPTURE(BM_Memcpy, bgra32, 4)->Apply(HalfSizes);
BENCHMARK_CAPTURE(BM_SampleHalf, bgra32, 4)->Apply(HalfSizes);
BENCHMARK_CAPTURE(BM_Memset, depth16, 2)->Apply(Sizes);
BENCHMARK(BM_FillSamples16)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Memset, bgra32, 4)->Apply(Sizes);
BENCHMARK(BM_FillPixels32)->Apply(Sizes);

}  // namespace
}  // namespace depthscope::imaging
