// Points from a 640x480 depth frame (a depth PNG of the shared sequences, or vcam's static
// scene without them) beside a memset of the bytes the points take, in the same run: the
// kernel's floor is BM_MemsetOfThePoints (goal: within 2x). BM_DepthToPointsDistorted walks the
// per-pixel ray table of a lens with distortion; BM_ColourOfPoints registers the points to a
// colour picture through a turned and moved camera. bench/imaging/open3d_points.py times
// Open3D's create_from_depth_image on the same PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/depth_points.h"
#include "rgbd_files/png_io.h"
#include "vcam/scene.h"

namespace depthscope::imaging {
namespace {

constexpr uint32_t kWidth = 640, kHeight = 480;
constexpr float kMetresPerUnit = 1.0f / 5000.0f;
const char* const kPng = DEPTHSCOPE_RGBD_DATA "/tum_fr1_desk/depth/1305031453.374112.png";

std::vector<uint16_t> Frame() {
  std::vector<uint8_t> bytes;
  std::string error;
  if (rgbd::DecodePng(kPng, rgbd::PngKind::kDepth16, {kWidth, kHeight}, &bytes, &error)) {
    std::vector<uint16_t> depth(kWidth * kHeight);
    std::memcpy(depth.data(), bytes.data(), bytes.size());
    return depth;
  }
  std::vector<uint16_t> depth(kWidth * kHeight);
  vcam::RenderSceneDepth(0, true, kWidth, kHeight, depth.data(), kWidth * 2);
  return depth;
}

const std::vector<uint16_t>& SharedFrame() {
  static const std::vector<uint16_t> frame = Frame();
  return frame;
}

PinholeLens Lens(bool distorted) {
  PinholeLens lens{kWidth, kHeight, 525.0f, 525.0f, 319.5f, 239.5f, {}};
  if (distorted) lens.distortion = {0.2624f, -0.9531f, -0.0054f, 0.0026f, 1.1633f};
  return lens;
}

size_t PointsOf(const RayTable& rays, std::vector<float>* points) {
  return DepthToPoints(rays, reinterpret_cast<const uint8_t*>(SharedFrame().data()), kWidth * 2,
                       kMetresPerUnit, points->data());
}

void Points(benchmark::State& state, bool distorted) {
  const RayTable rays(Lens(distorted));
  std::vector<float> points(3 * kWidth * kHeight);
  size_t count = 0;
  for (auto _ : state) {
    count = PointsOf(rays, &points);
    benchmark::DoNotOptimize(points.data());
    benchmark::ClobberMemory();
  }
  state.counters["points"] = static_cast<double>(count);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(count * 12));
}

void BM_DepthToPoints(benchmark::State& state) {
  Points(state, false);
}
void BM_DepthToPointsDistorted(benchmark::State& state) {
  Points(state, true);
}

void BM_MemsetOfThePoints(benchmark::State& state) {
  const RayTable rays(Lens(false));
  std::vector<float> points(3 * kWidth * kHeight);
  const size_t bytes = PointsOf(rays, &points) * 12;
  for (auto _ : state) {
    std::memset(points.data(), 0, bytes);
    benchmark::DoNotOptimize(points.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}

void BM_ColourOfPoints(benchmark::State& state) {
  const RayTable rays(Lens(false));
  std::vector<float> points(3 * kWidth * kHeight);
  const size_t count = PointsOf(rays, &points);
  std::vector<uint32_t> picture(kWidth * kHeight, 0xFF336699u);
  std::vector<uint32_t> colours(count);
  RigidTransform moved;
  moved.rotation = {0.99985f,  0.00126f, -0.01749f, -0.00148f, 0.99992f,
                    -0.01225f, 0.01747f, 0.01228f,  0.99977f};
  moved.translation = {0.02f, -0.0007f, -0.011f};
  for (auto _ : state) {
    ColourOfPoints(points.data(), count, moved, Lens(true),
                   reinterpret_cast<const uint8_t*>(picture.data()), kWidth * 4, colours.data());
    benchmark::DoNotOptimize(colours.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}

void BM_DepthToPointsReference(benchmark::State& state) {
  const RayTable rays(Lens(false));
  std::vector<float> points(3 * kWidth * kHeight);
  for (auto _ : state) {
    reference::DepthToPoints(rays, reinterpret_cast<const uint8_t*>(SharedFrame().data()),
                             kWidth * 2, kMetresPerUnit, points.data());
    benchmark::DoNotOptimize(points.data());
    benchmark::ClobberMemory();
  }
}

BENCHMARK(BM_MemsetOfThePoints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthToPoints)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthToPointsDistorted)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DepthToPointsReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourOfPoints)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace depthscope::imaging

BENCHMARK_MAIN();
