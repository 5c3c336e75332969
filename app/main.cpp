// depthscope: the viewer's entry point. Without arguments it opens an 800 x 600 window and runs
// the viewer in it until Escape is pressed or the window is closed; --play and --record do the
// same on a recorded RGB-D folder or OpenNI2 recording, or while recording the camera into one;
// --list-devices lists what the camera runtime offers and needs no window. --panel, beside the
// others, adds the control panel below the pictures.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device_listing.h"
#include "app/panel_viewer_app.h"
#include "app/standard_streams.h"
#include "app/viewer_app.h"
#include "capture/playback/playable_folder.h"
#include "capture/recording/frame_recorder.h"
#include "capture/recording/recording_target.h"
#include "runtime/utf.h"
#include "toolkit/stop_request.h"
#include "toolkit/window.h"

namespace {

constexpr const char* kUsage =
    "usage: depthscope [--help | --version | --list-devices | --play DIR|FILE.oni | --record DIR]\n"
    "Shows the depth camera's depth stream as a grey picture beside its colour stream, and\n"
    "writes one raw depth sample (row 120, column 120) per depth frame to standard output.\n"
    "  --play DIR    shows a recorded RGB-D folder instead of the camera, at its recorded\n"
    "                pace, until its last frame: rgb/ and depth/ PNGs listed in rgb.txt and\n"
    "                depth.txt, as the public RGB-D benchmarks publish them. A 640x480\n"
    "                recording is shown at half size, so the sample is its row 240, column 240.\n"
    "  --play FILE.oni  shows an OpenNI2 recording once, at its recorded pace.\n"
    "  --record DIR  shows the camera and records both streams into DIR in that layout\n"
    "                (depth in the camera's units, noted in DIR/depthscope.txt); DIR must be\n"
    "                new or empty. One line with the frames written and dropped goes to\n"
    "                standard error at the end; a failed write stops the recording (not the\n"
    "                viewer) and makes the exit status 1.\n"
    "  --list-devices  lists every capture module of the camera runtime, its devices and\n"
    "                their stream profiles, in the order the viewer searches them; needs no\n"
    "                display.\n"
    "Keys: f full screen, h mirror left to right, v upside down, Escape quit.\n"
    "The camera runtime is the core library registered in the configuration store\n"
    "($DEPTHSCOPE_REGISTRY, else ~/.config/depthscope/registry.reg, else\n"
    "/etc/depthscope/registry.reg); register one with scripts/register-core <library>.\n"
    "Playing back needs it too: its session carries the pipelines.\n";

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file or a connection: a closed standard descriptor would be
  // reused by it, and samples or diagnostics written into it.
  if (!depthscope::OpenMissingStandardDescriptors()) return 1;
  // --panel, anywhere, adds the control panel; the other arguments are read as without it.
  std::vector<char*> arguments(argv, argv + argc);
  const auto panelArgument = std::find_if(arguments.begin() + 1, arguments.end(),
                                          [](char* a) { return std::strcmp(a, "--panel") == 0; });
  const bool panel = panelArgument != arguments.end();
  if (panel) {
    arguments.erase(panelArgument);
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
  }
  std::u16string fileName;
  std::string playPath;  // UTF-8, for the panel
  bool recording = false;
  std::shared_ptr<depthscope::recording::FrameRecorder> recorder;
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("depthscope %s\n", DEPTHSCOPE_VERSION);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--list-devices") == 0) {
      return depthscope::RunListDevices(stdout, stderr);
    }
    const bool play = std::strcmp(argv[1], "--play") == 0;
    recording = std::strcmp(argv[1], "--record") == 0;
    if (!play && !recording) {
      std::fprintf(stderr, "depthscope: unknown argument '%s'\n%s", argv[1], kUsage);
      return 2;
    }
    if (argc != 3 || argv[2][0] == '\0') {
      std::fprintf(stderr, "depthscope: %s needs one folder\n%s", argv[1], kUsage);
      return 2;
    }
    std::optional<std::u16string> converted = depthscope::Utf8ToUtf16(argv[2]);
    if (!converted) {
      std::fprintf(stderr, "depthscope: the folder name '%s' is not UTF-8\n", argv[2]);
      return 2;
    }
    // A target that cannot work is refused before anything opens, with nothing touched.
    const std::optional<std::string> problem =
        recording ? depthscope::recording::RecordingTargetProblem(argv[2])
                  : depthscope::playback::PlaybackFolderProblem(argv[2]);
    if (problem) {
      std::fprintf(stderr, "depthscope: cannot %s %s: %s\n",
                   recording ? "record into" : "play back", argv[2], problem->c_str());
      return 1;
    }
    if (recording) {
      recorder = std::make_shared<depthscope::recording::FrameRecorder>(argv[2], stderr);
    } else {
      fileName = std::move(*converted);
      playPath = argv[2];
    }
  }

  // A reader of the samples that goes away ends the viewer as Escape does (the stop request),
  // rather than killing it with a recording half written; the exit status is as for Escape.
  depthscope::FailWritesToBrokenPipes();
  depthscope::toolkit::StopRequest stop;

  // Opening the window is the display check: a separate probe would connect and leave, and a
  // server whose last client leaves resets and may refuse the window's connection meanwhile.
  depthscope::toolkit::Window window;
  if (!window.Open(800, 600, depthscope::toolkit::ScreenMode::kWindow)) {
    std::fprintf(stderr, "depthscope: no display to open the window on (see the line above)\n");
    return 1;
  }
  const char16_t* played = fileName.empty() ? nullptr : fileName.c_str();
  std::unique_ptr<depthscope::ViewerApp> app;
  if (panel) {
    // DEPTHSCOPE_PANEL_STATE: a file for the panel's state lines, for end-to-end tests.
    const char* stateFile = std::getenv("DEPTHSCOPE_PANEL_STATE");
    app = std::make_unique<depthscope::PanelViewerApp>(stdout, stderr, played, playPath, recorder,
                                                       &stop, stateFile ? stateFile : "");
  } else {
    app = std::make_unique<depthscope::ViewerApp>(stdout, stderr, played, recorder, &stop);
  }
  window.Run(std::move(app), stop);
  if (recorder) {
    recorder->Finish();
    // A recording that failed or never started (its cause is on standard error already) fails
    // the run, so that a script notices.
    if (recorder->Failed() || !recorder->Started()) return 1;
  }
  return 0;
}
