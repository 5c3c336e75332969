// What the control panel adds to one frame of the viewer at 800 x 600, for each colouring:
// the range, the depth picture in the chosen colouring (none for the default, which is the
// viewer's own picture), the legend, the readout, the state line, and the building of the
// panel's ImGui frame (widgets, layout, draw lists). Measured without a window: ImGui runs
// without its back ends, so the OpenGL upload and drawing of the panel's few hundred
// triangles and of the 320 x 240 picture are not in the figure. Goal: well under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "panel/depth_colouring.h"
#include "panel/depth_readout.h"
#include "panel/panel_state.h"
#include "panel/panel_view.h"
#include "panel/state_line.h"

namespace depthscope::panel {
namespace {

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

std::vector<uint16_t> DepthFrame() {
  std::vector<uint16_t> frame(static_cast<size_t>(kWidth) * kHeight);
  for (size_t i = 0; i < frame.size(); ++i) {
    frame[i] = (i % 53 == 0) ? 0 : static_cast<uint16_t>(500 + (i * 13) % 4000);
  }
  return frame;
}

void BM_PanelFrame(benchmark::State& run) {
  const auto map = static_cast<ColourMap>(run.range(0));
  const std::vector<uint16_t> frame = DepthFrame();
  std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
  PanelView view;
  if (!view.Start(nullptr, 800.0f, 600.0f)) {
    run.SkipWithError("cannot start ImGui");
    return;
  }
  PanelState state;
  state.colouring.map = map;
  state.depthStream = {"depthscope virtual camera", "depth 16-bit", kWidth, kHeight};
  state.colourStream = {"depthscope virtual camera", "colour RGB", 640, 480};
  state.playback.available = true;
  state.playback.frameCount = 300;
  float pointer = 0.0f;
  for (auto _ : run) {
    const SampleRange range = ResolveRange(state.colouring, frame.data(), kWidth, kHeight, 1000.0);
    state.legend = MakeLegend(state.colouring, range, 1000.0);
    if (!IsViewerPicture(state.colouring)) {
      ColourDepth(state.colouring, range, frame.data(), kWidth, kHeight, picture.data());
    }
    view.BeginFrame();
    pointer = pointer >= 639.0f ? 0.0f : pointer + 1.0f;
    state.readout = LookUpReadout(ViewerLayout(false, false), {frame.data(), kWidth, kHeight},
                                  pointer, 120.0f, 1000.0);
    PanelActions actions = view.Finish(state, {});
    benchmark::DoNotOptimize(actions);
    benchmark::DoNotOptimize(StateLine(state));
    benchmark::DoNotOptimize(picture.data());
  }
}
BENCHMARK(BM_PanelFrame)
    ->ArgName("map")
    ->Arg(static_cast<int>(ColourMap::kBandedGrey))
    ->Arg(static_cast<int>(ColourMap::kLinearGrey))
    ->Arg(static_cast<int>(ColourMap::kTurbo))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace depthscope::panel

BENCHMARK_MAIN();
