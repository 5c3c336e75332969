// The device list's costs on vcam through the session bootstrap: what the panel's frame pays
// to see whether the list changed (a generation read under the watch's lock), the watcher's
// walk of the names (QueryDeviceInfo over every capture module), and choosing a device: the
// frame source stopped and started on it, up to its first depth frame. Goal: the per-frame
// check well under 1 us, the walk under 50 us (it runs every 250 ms off the render path).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench/support/vcam_store.h"
#include "panel/device_watch.h"
#include "pipeline/frame_source.h"
#include "runtime/cam_status.h"
#include "runtime/session_bootstrap.h"

namespace depthscope {
namespace {

RuntimeRef<CamSession> VcamSession(const benchsupport::VcamStore& store) {
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  RuntimeRef<CamSession> session;
  if (BootstrapSession(session.put()) < 0) (void)session.detach();
  return session;
}

void BM_PerFrameChangeCheck(benchmark::State& state) {
  benchsupport::VcamStore store;
  panel::DeviceWatch watch(VcamSession(store));
  for (auto _ : state) benchmark::DoNotOptimize(watch.Generation());
}
BENCHMARK(BM_PerFrameChangeCheck);

void BM_WalkOfTheNames(benchmark::State& state) {
  benchsupport::VcamStore store;
  RuntimeRef<CamSession> session = VcamSession(store);
  std::vector<RuntimeRef<CamCapture>> modules;
  ModuleDescription templ{};
  templ.group = kModuleGroupCapture;
  templ.subgroup = kSubgroupVideo;
  for (int32_t m = 0; session; ++m) {
    ModuleDescription desc{};
    if (session->QueryModuleDescription(&templ, m, &desc) < 0) break;
    RuntimeRef<CamCapture> module;
    if (session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture,
                              reinterpret_cast<void**>(module.put())) >= 0)
      modules.push_back(std::move(module));
  }
  for (auto _ : state) benchmark::DoNotOptimize(panel::DeviceNamesOf(modules));
}
BENCHMARK(BM_WalkOfTheNames);

void BM_ChooseDeviceReopen(benchmark::State& state) {
  benchsupport::VcamStore store;
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  DepthColourSource source(nullptr, {StreamSize{320, 240}, StreamSize{640, 480}}, stderr);
  if (source.Setup()) {
    state.SkipWithError("no vcam");
    return;
  }
  for (auto _ : state) {
    if (source.Reopen(0)) {
      state.SkipWithError("the reopen failed");
      return;
    }
    while (source.ReadFrame(DepthColourSource::Stream::kDepth, true, [](const LockedImage&) {}) !=
           DepthColourSource::Read::kFrame) {
    }
  }
}
BENCHMARK(BM_ChooseDeviceReopen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace depthscope

BENCHMARK_MAIN();
