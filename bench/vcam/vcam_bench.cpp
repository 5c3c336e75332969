// Unpaced reads from libvcam (VCAM_FPS=0): frames per second a reader gets when it asks for
// the next frame as soon as it has locked and released the last one.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "runtime/cam_interfaces.h"
#include "runtime/runtime_ref.h"
#include "vcam/vcam.h"

namespace depthscope {
namespace {

// Opens stream `streamIndex` (0 colour, 1 depth) of the first device with `profile`, the
// device's exposure set to `exposureMs` (33: vcam's neutral, the picture left as rendered).
RuntimeRef<CamCapture::VideoStream> OpenStream(RuntimeRef<CamSession>& session, int32_t streamIndex,
                                               const VideoProfile& profile,
                                               float exposureMs = 33.0f) {
  setenv("VCAM_FPS", "0", 1);
  if (CamSession_Create(session.put()) < 0) return {};
  ModuleDescription templ{};
  templ.group = 4;
  templ.subgroup = 2;
  ModuleDescription desc{};
  void* module = nullptr;
  if (session->QueryModuleDescription(&templ, 0, &desc) < 0 ||
      session->CreateModule(nullptr, nullptr, &desc, nullptr, kInterfaceCapture, &module) < 0)
    return {};
  RuntimeRef<CamCapture> capture(static_cast<CamCapture*>(module));
  RuntimeRef<CamCapture::Device> device;
  void* stream = nullptr;
  if (capture->CreateDevice(0, device.put()) < 0 ||
      device->SetProperty(kPropertyExposure, exposureMs) < 0 ||
      device->CreateStream(streamIndex, kInterfaceVideoStream, &stream) < 0)
    return {};
  RuntimeRef<CamCapture::VideoStream> out(static_cast<CamCapture::VideoStream*>(stream));
  if (out->SetProfile(&profile) < 0) return {};
  return out;
}

void ReadFrames(benchmark::State& state, int32_t streamIndex, VideoProfile profile,
                uint32_t lockFormat, float exposureMs = 33.0f) {
  RuntimeRef<CamSession> session;
  RuntimeRef<CamCapture::VideoStream> stream =
      OpenStream(session, streamIndex, profile, exposureMs);
  if (!stream) {
    state.SkipWithError("cannot open the stream");
    return;
  }
  for (auto _ : state) {
    RuntimeRef<CamImage> image;
    RuntimeRef<CamScheduler::SyncPoint> sync;
    if (stream->ReadStreamAsync(image.put(), sync.put()) < 0 || sync->Wait(kWaitForever) < 0) {
      state.SkipWithError("read failed");
      return;
    }
    ImagePlanes planes{};
    if (image->LockImageData(kAccessRead, 0, lockFormat, &planes) < 0) {
      state.SkipWithError("lock failed");
      return;
    }
    benchmark::DoNotOptimize(planes.planes[0][0]);
    image->UnlockImageData(&planes);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DepthReads320x240(benchmark::State& state) {
  ReadFrames(state, 1, {320, 240, kFormatDepth, 0.0f, {}}, 0);
}
void BM_ColorReads640x480ToBgra(benchmark::State& state) {
  ReadFrames(state, 0, {640, 480, kFormatColorYuy2, 0.0f, {}}, kFormatColorBgra);
}
// The same with the exposure doubled: what scaling every colour pixel costs a frame.
void BM_ColorReads640x480ToBgraExposed(benchmark::State& state) {
  ReadFrames(state, 0, {640, 480, kFormatColorYuy2, 0.0f, {}}, kFormatColorBgra, 66.0f);
}
BENCHMARK(BM_DepthReads320x240)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ColorReads640x480ToBgra)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ColorReads640x480ToBgraExposed)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace depthscope

BENCHMARK_MAIN();
