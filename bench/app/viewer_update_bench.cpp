// One ViewerApp update that converts a depth and a colour frame, against unpaced vcam: fetch,
// lock (vcam converts colour from YUV on the lock), plane copy, depth-to-grey, channel reorder,
// setting both pictures, mirroring and finishing both frames. Between updates (untimed) the
// benchmark waits until both next reads are complete, so every timed update converts two
// frames. Reports the time per update and its share of a 60 Hz frame (16.7 ms). The same for
// several cameras' rows (CameraRowsApp), every camera converting both its frames per update.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/camera_rows_app.h"
#include "app/viewer_app.h"
#include "bench/support/vcam_store.h"
#include "runtime/cam_status.h"

namespace depthscope {
namespace {

// A viewer whose pipelines the benchmark can wait on.
class BenchViewer : public ViewerApp {
 public:
  using ViewerApp::ViewerApp;
  // Blocking: until both pipelines' reads in flight have completed.
  void AwaitReads() {
    for (UtilPipeline* pipeline : {source.Pipeline(DepthColourSource::Stream::kDepth),
                                   source.Pipeline(DepthColourSource::Stream::kColour)}) {
      if (CamScheduler::SyncPoint* point = pipeline->GetSyncPoints()[0]) point->Wait(kWaitForever);
    }
  }
};

using benchsupport::VcamStore;

void BM_ViewerUpdateBothFrames(benchmark::State& state) {
  VcamStore store;
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  setenv("VCAM_FPS", "0", 1);
  unsetenv("VCAM_FAULTS");
  std::FILE* console = std::tmpfile();
  {
    BenchViewer viewer(console, stderr);
    viewer.Setup();
    if (!viewer.IsReady()) {
      state.SkipWithError("the viewer could not be set up on vcam");
    } else {
      viewer.Update();  // starts the first reads
      std::fflush(console);
      const long before = std::ftell(console);
      double seconds = 0;
      for (auto _ : state) {
        viewer.AwaitReads();
        const auto start = std::chrono::steady_clock::now();
        viewer.Update();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
      }
      const double perUpdate = seconds / static_cast<double>(state.iterations());
      state.counters["of_60Hz_frame"] = perUpdate / (1.0 / 60.0);
      // One console line per converted depth frame: shows every timed update converted one.
      std::fflush(console);
      std::fseek(console, before, SEEK_SET);
      int64_t lines = 0;
      for (int c = std::fgetc(console); c != EOF; c = std::fgetc(console)) lines += c == '\n';
      state.counters["depth_frames_per_update"] =
          static_cast<double>(lines) / static_cast<double>(state.iterations());
    }
  }
  std::fclose(console);
}
BENCHMARK(BM_ViewerUpdateBothFrames)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Blocking: until every pipeline of `viewer` has its read in flight completed.
void AwaitReadsOf(ViewerApp& viewer) {
  for (const auto stream :
       {DepthColourSource::Stream::kDepth, DepthColourSource::Stream::kColour}) {
    UtilPipeline* pipeline = viewer.Source().Pipeline(stream);
    if (pipeline == nullptr) continue;
    if (CamScheduler::SyncPoint* point = pipeline->GetSyncPoints()[0]) point->Wait(kWaitForever);
  }
}

// The same update for several cameras (--device 0 --device 1 ...): one CameraRowsApp update,
// every camera converting its depth and colour frame; the argument is the number of cameras.
void BM_CameraRowsUpdate(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  VcamStore store;
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  setenv("VCAM_FPS", "0", 1);
  setenv("VCAM_DEVICES", std::to_string(count).c_str(), 1);
  unsetenv("VCAM_FAULTS");
  std::FILE* console = std::tmpfile();
  {
    std::vector<SourceStreams> cameras;
    for (size_t i = 0; i < count; ++i) {
      cameras.push_back(ViewerApp::DefaultStreams());
      cameras.back().devicePosition = static_cast<int32_t>(i);
    }
    CameraRowsApp rows(console, stderr, nullptr, cameras);
    rows.Setup();
    bool ready = true;
    for (size_t i = 0; i < count; ++i) ready = ready && rows.Camera(i).IsReady();
    if (!ready) {
      state.SkipWithError("the cameras could not be set up on vcam");
    } else {
      rows.Update();  // starts the first reads
      std::fflush(console);
      const long before = std::ftell(console);
      double seconds = 0;
      for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) AwaitReadsOf(rows.Camera(i));
        const auto start = std::chrono::steady_clock::now();
        rows.Update();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds += took.count();
      }
      const double perUpdate = seconds / static_cast<double>(state.iterations());
      state.counters["of_60Hz_frame"] = perUpdate / (1.0 / 60.0);
      std::fflush(console);
      std::fseek(console, before, SEEK_SET);
      int64_t lines = 0;
      for (int c = std::fgetc(console); c != EOF; c = std::fgetc(console)) lines += c == '\n';
      state.counters["depth_frames_per_update"] =
          static_cast<double>(lines) / static_cast<double>(state.iterations());
    }
  }
  unsetenv("VCAM_DEVICES");
  std::fclose(console);
}
BENCHMARK(BM_CameraRowsUpdate)->Arg(2)->Arg(4)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace depthscope

BENCHMARK_MAIN();
