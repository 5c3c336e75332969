// The 3D view's points of one 640 x 480 depth frame without a window: DepthToPoints through the
// frame's rays and a colour for each point, from a registered 640 x 480 colour frame or from the
// panel's turbo colouring. The camera's frame period (33 ms at 30 fps) is the bound to keep up.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "panel/view_3d_points.h"
#include "runtime/cam_labels.h"
#include "runtime/stream_calibration.h"

namespace depthscope::panel {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

void BM_View3dPoints(benchmark::State& state) {
  const bool registered = state.range(0) != 0;
  std::vector<uint16_t> depth(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < depth.size(); ++i) {
    // A wall 1..3 m away with a hole of no readings every 50 samples.
    depth[i] = i % 50 == 0 ? 0 : static_cast<uint16_t>(1000 + (i % kWidth) * 3);
  }
  std::vector<uint8_t> colour(depth.size() * 4, 128);
  StreamCalibration calibration =
      CalibrationFromFieldsOfView(kWidth, kHeight, 1.0472, 0.8, 0.001f, kCalibrationSourceExact);
  if (registered) calibration.flags = kCalibrationRegistered;
  ColouringSetting colouring;
  colouring.map = ColourMap::kTurbo;
  View3dPoints points;
  const Frame3dInput frame{depth.data(), kWidth, kHeight, colour.data(), kWidth, kHeight};
  for (auto _ : state) {
    benchmark::DoNotOptimize(points.Make(frame, calibration, colouring, 1000.0));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(depth.size()));
}
BENCHMARK(BM_View3dPoints)->ArgName("registered")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace depthscope::panel

BENCHMARK_MAIN();
