// depthscope: the viewer's entry point. Without arguments it opens an 800 x 600 window and runs
// the viewer in it until Escape is pressed or the window is closed; --play and --record do the
// same on a recorded RGB-D folder or OpenNI2 recording, or while recording the camera into one;
// --list-devices lists what the camera runtime offers and needs no window; --no-window runs the
// viewer without one (until a played recording ends), --frames N ends it after N depth frames,
// --panel adds the control panel below the pictures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#ifdef DEPTHSCOPE_WITH_PANEL
#include "app/panel_viewer_app.h"
#endif
#ifdef DEPTHSCOPE_WITH_ROS2
#include "app/ros2_publishing.h"
#endif
#include "app/aligned_depth_check.h"
#include "app/camera_rows_app.h"
#include "app/control_settings.h"
#include "app/given_calibration.h"
#include "app/standard_streams.h"
#include "app/stop_signals.h"
#include "app/viewer_app.h"
#include "app/viewer_options.h"
#include "capture/points/ply_file.h"
#include "capture/recording/frame_recorder.h"
#include "capture/recording/recording_target.h"
#include "capture/recording_opener.h"
#include "pipeline/device_choice.h"
#include "pipeline/device_listing.h"
#include "pipeline/session_failure.h"
#include "runtime/printable_text.h"
#include "runtime/runtime_in_use.h"
#include "runtime/utf.h"
#include "toolkit/headless_run.h"
#include "toolkit/stop_request.h"
#include "toolkit/window.h"

int main(int argc, char** argv) {
  // Before anything opens a file or a connection: a closed standard descriptor would be
  // reused by it, and samples or diagnostics written into it.
  if (!depthscope::OpenMissingStandardDescriptors()) return 1;
  const depthscope::ParsedViewerOptions parsed =
      depthscope::ParseViewerOptions(std::span<const char* const>(argv + 1, argc - 1));
  if (!parsed.accepted) {
    std::fputs(parsed.refusal.c_str(), stderr);
    return parsed.status;
  }
  const depthscope::ViewerOptions& options = parsed.options;
  // Bad calibration files are refused before anything opens.
  const std::optional<depthscope::GivenCalibrations> given =
      depthscope::ReadGivenCalibrations(options, stderr);
  if (!given) return 2;
  switch (options.command) {
    case depthscope::ViewerCommand::kHelp:
      std::fputs(depthscope::kViewerUsage, stdout);
      return 0;
    case depthscope::ViewerCommand::kVersion: {
      std::printf("depthscope %s\n", DEPTHSCOPE_VERSION);
      // Which store a run would read and which core it names: a store left by another build
      // or installation would otherwise win unseen.
      const depthscope::RuntimeInUse inUse =
          depthscope::DescribeRuntimeInUse(depthscope::StoreEnvironment::FromProcess());
      std::printf("%s\n%s\n", inUse.storeLine.c_str(), inUse.coreLine.c_str());
      return 0;
    }
    case depthscope::ViewerCommand::kListDevices:
      return depthscope::RunListDevices(stdout, stderr,
                                        {options.listCalibration, given->depth, given->colour,
                                         [](const std::string& device, const char* kind) {
                                           return depthscope::StoredCalibrationOf(device, kind,
                                                                                  stderr);
                                         }},
                                        {options.listControls});
    case depthscope::ViewerCommand::kView:
      break;
  }
  std::u16string fileName;
  std::shared_ptr<depthscope::recording::FrameRecorder> recorder;
  if (options.source != depthscope::ViewerSource::kCamera) {
    const bool recording = options.source == depthscope::ViewerSource::kRecord;
    const char* folder = options.folder.c_str();
    // A target that cannot work is refused before anything opens, with nothing touched.
    // A recording of one stream would leave the viewer with nothing to show.
    const std::optional<std::string> problem =
        recording ? depthscope::recording::RecordingTargetProblem(folder)
                  : depthscope::RecordingProblem(nullptr, folder,
                                                 depthscope::kRecordingDepthAndColour, stderr);
    if (problem) {
      std::fprintf(stderr, "%s\n",
                   depthscope::DescribeRefusedTarget(recording, options.folder, *problem).c_str());
      return 1;
    }
  }
  // --record beside a live camera's address: its target is refused the same way.
  if (!options.recordFolder.empty()) {
    if (const std::optional<std::string> problem =
            depthscope::recording::RecordingTargetProblem(options.recordFolder.c_str())) {
      std::fprintf(stderr, "%s\n",
                   depthscope::DescribeRefusedTarget(true, options.recordFolder, *problem).c_str());
      return 1;
    }
  }
  // A point cloud's file is checked before the run too, and again when it is written.
  std::optional<depthscope::PlyExport> plyExport;
  if (!options.plyFile.empty()) {
    if (const std::optional<std::string> problem = depthscope::PlyTargetProblem(options.plyFile)) {
      std::fprintf(stderr, "depthscope: --save-ply %s: %s\n",
                   depthscope::Printable(options.plyFile).c_str(), problem->c_str());
      return 1;
    }
    plyExport.emplace(options.plyFile, stderr);
  }
#ifndef DEPTHSCOPE_WITH_PANEL
  // Built without Dear ImGui (cmake/DepthscopeOptional.cmake): there is no panel to add. After
  // the target's own refusal, which says more, and before a recording is begun.
  if (options.panel) {
    std::fputs("depthscope: --panel: this viewer was built without the control panel\n", stderr);
    return 2;
  }
#endif
  depthscope::SourceStreams streams{options.depth, options.colour};
  // --ir: infrared at the colour mode, drawn where colour would be: locked as BGRA grey, or
  // as it is under the panel, whose readout and colourings read its values.
  if (options.infrared) {
    streams.infrared = streams.colour;
    streams.colour.reset();
    streams.infraredAsBgra = !options.panel;
  }
  // A choice nothing serves is refused before a window opens or a recording begins, with
  // what there is; a recording's own sizes are searched by its pipelines.
  // Several cameras: each selector resolved, and the same device twice refused, before the
  // window opens; every camera reads the same streams.
  std::vector<depthscope::SourceStreams> cameras;
  if (options.SeveralCameras()) {
    const depthscope::DeviceChoices choices =
        depthscope::ChooseSeveralOfRuntime(options.devices, streams);
    if (!choices.refusal.empty()) {
      std::fprintf(stderr, "%s\n", choices.refusal.c_str());
      return 1;
    }
    for (const int32_t position : choices.positions) {
      cameras.push_back(streams);
      cameras.back().devicePosition = position;
    }
  } else if (options.Chosen() && options.source != depthscope::ViewerSource::kPlay) {
    const depthscope::DeviceChoice choice =
        depthscope::ChooseDeviceOfRuntime(options.device, streams);
    if (!choice.refusal.empty()) {
      std::fprintf(stderr, "%s\n", choice.refusal.c_str());
      return 1;
    }
    streams.devicePosition = choice.position;
  }
  // Depth that cannot lie on the colour grid is refused before a window opens or a recording
  // begins.
  if (options.alignedDepth) {
    streams.alignedDepth = true;
    const std::u16string played = options.source == depthscope::ViewerSource::kPlay
                                      ? *depthscope::Utf8ToUtf16(options.folder)
                                      : std::u16string();
    const std::optional<std::string> refusal =
        cameras.empty()
            ? depthscope::AlignedDepthRefusal(played.empty() ? nullptr : played.c_str(), streams)
            : std::nullopt;
    if (refusal) {
      std::fprintf(stderr, "%s\n", refusal->c_str());
      return 1;
    }
    for (depthscope::SourceStreams& camera : cameras) {
      camera.alignedDepth = true;
      if (const std::optional<std::string> refusal =
              depthscope::AlignedDepthRefusal(nullptr, camera)) {
        std::fprintf(stderr, "%s\n", refusal->c_str());
        return 1;
      }
    }
  }
  // A control the device lacks or a value it does not take is refused before a window opens
  // or a recording begins.
  if (!options.controlSettings.empty()) {
    const std::u16string played = options.source == depthscope::ViewerSource::kPlay
                                      ? *depthscope::Utf8ToUtf16(options.folder)
                                      : std::u16string();
    if (const std::optional<std::string> refusal = depthscope::ControlSettingsRefusal(
            played.empty() ? nullptr : played.c_str(), streams, options.controlSettings)) {
      std::fprintf(stderr, "%s\n", refusal->c_str());
      return 1;
    }
  }

  // Publishing that cannot work is refused before a window opens or a recording begins.
#ifdef DEPTHSCOPE_WITH_ROS2
  std::unique_ptr<depthscope::ros2_publish::CameraPublisher> publisher;
  if (options.publish) {
    std::string error;
    const std::optional<depthscope::ros2_publish::PublishSettings> settings =
        depthscope::ros2_publish::MakePublishSettings(
            options.publishNamespace, options.publishPoints, options.publishInterface,
            depthscope::ros2_wire::ReachEnvironment::FromProcess(), &error);
    if (settings) publisher = depthscope::ros2_publish::CameraPublisher::Open(*settings, &error);
    if (!publisher) {
      std::fprintf(stderr, "depthscope: %s\n", depthscope::Printable(error).c_str());
      return 1;
    }
  }
#else
  // Built without Cyclone DDS (cmake/DepthscopeOptional.cmake): there is nothing to publish with.
  if (options.publish) {
    std::fputs("depthscope: --publish: this viewer was built without ROS 2 publishing\n", stderr);
    return 2;
  }
#endif

  if (options.source != depthscope::ViewerSource::kCamera) {
    const bool recording = options.source == depthscope::ViewerSource::kRecord;
    if (recording) {
      const char* folder = options.folder.c_str();
      recorder = std::make_shared<depthscope::recording::FrameRecorder>(folder, stderr);
    } else {
      fileName = *depthscope::Utf8ToUtf16(options.folder);  // checked by the parse
    }
  }
  if (!options.recordFolder.empty()) {
    recorder = std::make_shared<depthscope::recording::FrameRecorder>(options.recordFolder.c_str(),
                                                                      stderr);
  }

  // A reader of the samples that goes away ends the viewer as Escape does (the stop request),
  // rather than killing it with a recording half written; the exit status is as for Escape.
  depthscope::FailWritesToBrokenPipes();
  depthscope::toolkit::StopRequest stop;
  // Ctrl-C, SIGTERM and SIGHUP end the run as Escape does, from here to the end of main.
  const depthscope::StopSignals stopSignals(stop);
#ifdef DEPTHSCOPE_WITH_ROS2
  // Readers asked to be awaited get every frame from the first (the topics keep no history
  // for late joiners); a stop meanwhile ends the run before it starts.
  if (publisher && options.publishWaitReaders != 0 &&
      !publisher->WaitForReaders(options.publishWaitReaders, std::chrono::hours(24 * 365),
                                 [&stop] { return stop.Requested(); })) {
    return 0;
  }
  // Declared before the viewer, which borrows it: it outlives the viewer.
  std::unique_ptr<depthscope::Ros2Publishing> publishing;
  if (publisher) publishing = std::make_unique<depthscope::Ros2Publishing>(std::move(publisher));
#endif

  // Opening the window is the display check: a separate probe would connect and leave, and a
  // server whose last client leaves resets and may refuse the window's connection meanwhile.
  // Without a window nothing connects to a display.
  depthscope::toolkit::Window window;
  const int windowHeight =
      cameras.empty() ? 600 : depthscope::CameraRowsApp::RowsWindowHeight(cameras.size());
  if (!options.noWindow &&
      !window.Open(800, windowHeight, depthscope::toolkit::ScreenMode::kWindow)) {
    std::fprintf(stderr, "depthscope: no display to open the window on (see the line above)\n");
    return 1;
  }
  if (!cameras.empty()) {
    auto rows = std::make_unique<depthscope::CameraRowsApp>(stdout, stderr, &stop, cameras);
    rows->EndAfterDepthFrames(options.frames);
    if (options.noWindow) {
      depthscope::toolkit::RunWithoutWindow(std::move(rows), stop);
    } else {
      window.Run(std::move(rows), stop);
    }
    return 0;
  }
  const char16_t* played = fileName.empty() ? nullptr : fileName.c_str();
  std::unique_ptr<depthscope::ViewerApp> viewer;
#ifdef DEPTHSCOPE_WITH_PANEL
  if (options.panel) {
    // DEPTHSCOPE_PANEL_STATE: a file for the panel's state lines, for end-to-end tests.
    const char* stateFile = std::getenv("DEPTHSCOPE_PANEL_STATE");
    auto panelViewer = std::make_unique<depthscope::PanelViewerApp>(
        stdout, stderr, played,
        // A live camera's address has no position to show or move.
        options.source == depthscope::ViewerSource::kPlay &&
                !depthscope::NamesAnAddress(options.folder)
            ? options.folder
            : std::string(),
        recorder, &stop, stateFile ? stateFile : "", streams);
    if (options.view3d) panelViewer->StartWith3dView();
    viewer = std::move(panelViewer);
  }
#endif
  if (!viewer) {
    viewer =
        std::make_unique<depthscope::ViewerApp>(stdout, stderr, played, recorder, &stop, streams);
  }
  // A device's own calibration in the store, where --calibration gives none.
  viewer->Source().LookUpCalibrationsWith(
      [](const std::u16string& device, depthscope::DepthColourSource::Stream stream) {
        return depthscope::StoredCalibrationOf(
            depthscope::Utf16ToUtf8Lenient(device),
            stream == depthscope::DepthColourSource::Stream::kDepth ? "depth" : "colour", stderr);
      });
  if (given->depth)
    viewer->Source().UseCalibration(depthscope::DepthColourSource::Stream::kDepth, *given->depth);
  if (given->colour)
    viewer->Source().UseCalibration(depthscope::DepthColourSource::Stream::kColour, *given->colour);
  viewer->SetControlsAtSetup(options.controlSettings);
#ifdef DEPTHSCOPE_WITH_ROS2
  viewer->ObserveUpdates(publishing.get());
#endif
  viewer->EndAfterDepthFrames(options.frames);
  if (plyExport) viewer->SavePointCloudAtEnd(&*plyExport);
  // Without a window nothing is left to see once the streams end, nor when they never start.
  bool setupFailed = false;
  viewer->EndWithTheStreams(options.noWindow, &setupFailed);
  if (options.noWindow) {
    depthscope::toolkit::RunWithoutWindow(std::move(viewer), stop);
  } else {
    window.Run(std::move(viewer), stop);
  }
  if (setupFailed) return 1;
  if (recorder) {
    recorder->Finish();
    // A recording that failed or never started (its cause is on standard error already) fails
    // the run, so that a script notices.
    if (recorder->Failed() || !recorder->Started()) return 1;
  }
  if (plyExport && plyExport->Failed()) return 1;
  return 0;
}
