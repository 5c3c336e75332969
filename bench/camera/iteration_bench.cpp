// Frames per second over the unpaced virtual camera (VCAM_FPS=0) at 640x480 depth and colour:
// a range-for over depthscope::Camera, whose every frame is copied once out of its locks, beside
// the frame source it reads with the locked pixels only looked at: the difference is the price
// of the copy that lets a frame outlive its locks.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/vcam_store.h"
#include "camera/camera.h"
#include "camera/camera_error.h"
#include "pipeline/frame_source.h"

namespace depthscope {
namespace {

constexpr FrameSize kVga{640, 480};

void UseUnpacedVcam(const benchsupport::VcamStore& store) {
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  setenv("VCAM_FPS", "0", 1);
  unsetenv("VCAM_FAULTS");
  unsetenv("VCAM_SCENE");
}

void Rate(benchmark::State& state) {
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameSourceLooked(benchmark::State& state) {
  benchsupport::VcamStore store;
  UseUnpacedVcam(store);
  DepthColourSource source(nullptr, {StreamSize{640, 480}, StreamSize{640, 480}}, stderr);
  if (source.Setup()) {
    state.SkipWithError("the frame source could not be set up on vcam");
    return;
  }
  auto look = [](const LockedImage& image) { benchmark::DoNotOptimize(image.pixels[0]); };
  for (auto _ : state) {
    if (source.ReadFrame(DepthColourSource::Stream::kDepth, true, look) !=
            DepthColourSource::Read::kFrame ||
        source.ReadFrame(DepthColourSource::Stream::kColour, true, look) !=
            DepthColourSource::Read::kFrame) {
      state.SkipWithError("a frame failed");
      return;
    }
  }
  Rate(state);
}
BENCHMARK(BM_FrameSourceLooked)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CameraIteration(benchmark::State& state) {
  benchsupport::VcamStore store;
  UseUnpacedVcam(store);
  try {
    Camera camera({.depth = kVga, .colour = kVga});
    auto frame = camera.begin();
    for (auto _ : state) {
      ++frame;
      if (frame == camera.end()) {
        state.SkipWithError("the camera ended");
        return;
      }
      benchmark::DoNotOptimize(frame->Depth().At(320, 240));
    }
  } catch (const CameraError& error) {
    state.SkipWithError(error.what());
    return;
  }
  Rate(state);
}
BENCHMARK(BM_CameraIteration)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace depthscope

BENCHMARK_MAIN();
