// What the control panel adds to a whole frame at 800 x 600 in a real window: one pass of the
// run loop (events, Update, clear, Draw, buffer swap) and a glFinish, so that the GL work is in
// the figure, for the plain viewer and for the panel with the default colouring and with turbo.
// Against unpaced vcam; before each timed pass (untimed) the benchmark waits until both reads
// are complete, so every pass converts and uploads two frames. Vertical sync off, no 60 Hz wait.
// The panel benchmarks report over_viewer_ms: their time per frame less the viewer's; the 3D
// view's (BM_Panel3dFrame) includes its points, upload and draw. BM_PointUploadAndDraw times
// the vertex buffer's share alone for a 640 x 480 frame's points.
// Without DISPLAY the binary runs itself again under xvfb-run. Goal: under 1 ms per frame.
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/panel_viewer_app.h"
#include "app/viewer_app.h"
#include "bench/support/vcam_store.h"
#include "panel/orbit_camera.h"
#include "runtime/cam_status.h"
#include "toolkit/gl_draw.h"
#include "toolkit/point_buffer.h"
#include "toolkit/window.h"

namespace depthscope {
namespace {

using benchsupport::VcamStore;

constexpr char kUnderXvfb[] = "DEPTHSCOPE_BENCH_UNDER_XVFB";

// Blocking: until both pipelines' reads in flight have completed.
void AwaitReads(DepthColourSource& source) {
  for (UtilPipeline* pipeline : {source.Pipeline(DepthColourSource::Stream::kDepth),
                                 source.Pipeline(DepthColourSource::Stream::kColour)}) {
    if (CamScheduler::SyncPoint* point = pipeline->GetSyncPoints()[0]) point->Wait(kWaitForever);
  }
}

class BenchViewer : public ViewerApp {
 public:
  explicit BenchViewer(std::FILE* console) : ViewerApp(console, stderr) {}
  void AwaitReads() { depthscope::AwaitReads(source); }
};

class BenchPanelViewer : public PanelViewerApp {
 public:
  BenchPanelViewer(std::FILE* console, panel::ColourMap map, bool view3d = false)
      : PanelViewerApp(console, stderr, nullptr, "", nullptr, nullptr, "") {
    state.colouring.map = map;
    state.view3d = view3d;
  }
  void AwaitReads() { depthscope::AwaitReads(source); }
};

// GLFW allows one window per process: opened at the first use, kept to the end.
toolkit::Window* SharedWindow() {
  static toolkit::Window* window = [] {
    auto* opened = new toolkit::Window;
    if (!opened->Open(800, 600, toolkit::ScreenMode::kWindow, "depthscope bench")) {
      delete opened;
      return static_cast<toolkit::Window*>(nullptr);
    }
    return opened;
  }();
  return window;
}

double viewerSecondsPerFrame = 0;  // the last plain viewer run's, for over_viewer_ms

template <class App>
double TimeFrames(benchmark::State& state, App& app) {
  toolkit::Window* window = SharedWindow();
  if (window == nullptr) {
    state.SkipWithError("cannot open an 800x600 window");
    return 0;
  }
  window->Attach(app);
  if (!app.IsReady()) {
    window->Detach();
    state.SkipWithError("the viewer could not be set up on vcam");
    return 0;
  }
  app.SetVerticalSync(false);  // the viewer asks for it; a swap must not wait for a refresh
  // A few passes first: textures are made and ImGui lays its windows out on the first frames.
  for (int i = 0; i < 3; ++i) {
    app.AwaitReads();
    window->Pass();
  }
  glFinish();
  double seconds = 0;
  for (auto _ : state) {
    app.AwaitReads();
    const auto start = std::chrono::steady_clock::now();
    if (!window->Pass()) {
      state.SkipWithError("the window closed");
      break;
    }
    glFinish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    seconds += took.count();
  }
  window->Detach();
  return state.iterations() > 0 ? seconds / static_cast<double>(state.iterations()) : 0;
}

void UseVcam() {
  setenv("VCAM_FPS", "0", 1);
  unsetenv("VCAM_FAULTS");
}

void BM_ViewerFrame(benchmark::State& state) {
  VcamStore store;
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  UseVcam();
  std::FILE* console = std::fopen("/dev/null", "w");
  {
    BenchViewer viewer(console);
    viewerSecondsPerFrame = TimeFrames(state, viewer);
  }
  std::fclose(console);
}
BENCHMARK(BM_ViewerFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PanelFrame(benchmark::State& state) {
  VcamStore store;
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  UseVcam();
  std::FILE* console = std::fopen("/dev/null", "w");
  {
    BenchPanelViewer viewer(console, static_cast<panel::ColourMap>(state.range(0)));
    const double perFrame = TimeFrames(state, viewer);
    if (viewerSecondsPerFrame > 0 && perFrame > 0) {
      state.counters["over_viewer_ms"] = (perFrame - viewerSecondsPerFrame) * 1e3;
    }
  }
  std::fclose(console);
}
BENCHMARK(BM_PanelFrame)
    ->ArgName("map")
    ->Arg(static_cast<int>(panel::ColourMap::kBandedGrey))
    ->Arg(static_cast<int>(panel::ColourMap::kTurbo))
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_Panel3dFrame(benchmark::State& state) {
  VcamStore store;
  setenv("DEPTHSCOPE_REGISTRY", store.path().c_str(), 1);
  UseVcam();
  std::FILE* console = std::fopen("/dev/null", "w");
  {
    BenchPanelViewer viewer(console, panel::ColourMap::kBandedGrey, true);
    const double perFrame = TimeFrames(state, viewer);
    if (viewerSecondsPerFrame > 0 && perFrame > 0) {
      state.counters["over_viewer_ms"] = (perFrame - viewerSecondsPerFrame) * 1e3;
    }
  }
  std::fclose(console);
}
BENCHMARK(BM_Panel3dFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A 640 x 480 frame's points (a slanted wall 1..3 m away, every pixel a reading), uploaded and
// drawn into a 320 x 240 view each pass, through glFinish.
void BM_PointUploadAndDraw(benchmark::State& state) {
  toolkit::Window* window = SharedWindow();
  if (window == nullptr) {
    state.SkipWithError("cannot open an 800x600 window");
    return;
  }
  constexpr int kWidth = 640;
  constexpr int kHeight = 480;
  std::vector<float> xyz;
  std::vector<uint32_t> rgba;
  for (int v = 0; v < kHeight; ++v) {
    for (int u = 0; u < kWidth; ++u) {
      const float z = 1.0f + 2.0f * static_cast<float>(u) / kWidth;
      xyz.insert(xyz.end(), {(u - 319.5f) / 554.0f * z, (v - 239.5f) / 554.0f * z, z});
      rgba.push_back(0xff000000u | static_cast<uint32_t>(u * 0x10101));
    }
  }
  imaging::PinholeLens lens;
  lens.width = kWidth;
  lens.height = kHeight;
  lens.fx = lens.fy = 554.0f;
  lens.cx = 319.5f;
  lens.cy = 239.5f;
  const panel::Matrix4 projection = panel::LensProjection(lens, 0.05f, 100.0f, false, false);
  panel::OrbitCamera camera;
  camera.Orbit(30, 10);
  const panel::Matrix4 modelView = camera.ModelView();
  const auto [width, height] = window->FramebufferSize();
  toolkit::gl::BeginFrame(width, height);
  toolkit::PointBuffer points;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    points.Upload(xyz.data(), rgba.data(), rgba.size());
    points.Draw({0, 0, 320, 240}, projection.data(), modelView.data(), toolkit::Rgba::Grey(24),
                1.0f);
    glFinish();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
  }
}
BENCHMARK(BM_PointUploadAndDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Without a display, runs this binary again under xvfb-run (no shell: an argument vector);
// returns only when that cannot be done, after saying why.
void RerunUnderXvfb(int argc, char** argv) {
  if (std::getenv(kUnderXvfb) != nullptr) {
    std::fprintf(stderr, "bench_panel_draw: xvfb-run gave no DISPLAY\n");
    return;
  }
  std::vector<char> self(4096);
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) {
    std::fprintf(stderr, "bench_panel_draw: cannot find its own executable: %s\n",
                 std::strerror(errno));
    return;
  }
  self[static_cast<size_t>(length)] = '\0';
  setenv(kUnderXvfb, "1", 1);
  std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                             const_cast<char*>("-s"),
                             const_cast<char*>("-screen 0 1024x768x24 -noreset"), self.data()};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::fprintf(stderr,
               "bench_panel_draw: DISPLAY is not set and xvfb-run cannot be started (%s); "
               "install xvfb or set DISPLAY\n",
               std::strerror(errno));
}

}  // namespace
}  // namespace depthscope

int main(int argc, char** argv) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') {
    depthscope::RerunUnderXvfb(argc, argv);
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Software GL (Xvfb) rasterises on the CPU: the renderer says what the figures include.
  if (depthscope::SharedWindow() != nullptr) {
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    benchmark::AddCustomContext("gl_renderer", renderer != nullptr ? renderer : "unknown");
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
