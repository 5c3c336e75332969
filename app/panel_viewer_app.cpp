/*
 * Runs the viewer's window with a panel beside its pictures, adding a step of its own to each
 * phase of ViewerApp. Setup describes the streams into `state`; Update compares frame counters and
 * settings, then feeds the recording and recolours pictures; Draw shows them, hands `state` to the
 * panel view and carries out the actions it returns. `state` is the one structure through which
 * these steps, the panel and the state line share values. The 3D points are built lazily: Update
 * only marks them stale, and Draw3dView makes and uploads them when the view is on.
 */
#include "app/panel_viewer_app.h"

#include <memory>
#include <utility>

#include "panel/depth_colouring.h"
#include "panel/depth_readout.h"
#include "panel/infrared_colouring.h"
#include "panel/state_line.h"
#include "pipeline/calibration_description.h"
#include "runtime/session_bootstrap.h"
#include "runtime/stream_calibration.h"
#include "runtime/utf.h"

namespace depthscope {

namespace {

std::string Utf8Name(std::u16string_view name) {
  return Utf16ToUtf8Lenient(name);
}

using Stream = DepthColourSource::Stream;

// The clipping planes of the 3D projection: points nearer than 5 cm or farther than 100 m from the
// orbit camera are not drawn. The near plane has to stay above zero for a perspective projection.
constexpr float kNearMetres = 0.05f;
constexpr float kFarMetres = 100.0f;
constexpr toolkit::Rgba kViewBackground = toolkit::Rgba::Grey(24);

}  // namespace

PanelViewerApp::PanelViewerApp(std::FILE* console, std::FILE* diagnostics, const char16_t* fileName,
                               std::string playPath,
                               std::shared_ptr<recording::FrameRecorder> recorder,
                               toolkit::StopRequest* stop, std::string stateFilePath,
                               const SourceStreams& streams)
    : ViewerApp(console, diagnostics, fileName, recorder, stop, streams),
      recording(diagnostics),
      playPath(std::move(playPath)),
      commandLineRecording(recorder != nullptr) {
  fixedPlaces = true;
  // Opening with "w" empties an existing file. When it cannot be opened the viewer still runs:
  // `stateFile` stays null and WriteStateLine returns at once.
  if (!stateFilePath.empty()) {
    stateFile.reset(std::fopen(stateFilePath.c_str(), "w"));
    if (!stateFile) {
      std::fprintf(diagnostics, "depthscope: cannot write the panel state to %s\n",
                   stateFilePath.c_str());
    }
  }
}

PanelViewerApp::~PanelViewerApp() {
  // Exit stops the recording too; this call covers an object destroyed without Exit having run, so
  // Stop is also reached when no recording is active.
  recording.Stop();
}

void PanelViewerApp::Setup() {
  ViewerApp::Setup();
  // The Started test keeps a repeated Setup from starting the drawing twice. A failed start is
  // only reported: Draw then shows the pictures and the 3D view without a panel.
  if (GLFWwindow* window = NativeWindow(); window != nullptr && !view.Started()) {
    if (!view.Start(window)) {
      std::fprintf(diagnostics, "depthscope: cannot start the panel's drawing\n");
    }
  }
  if (!IsReady()) return;
  DescribeStreams();
  const Pictures shown = Shown();
  // Four bytes for each depth pixel, the most a colouring needs: 320x240 takes 307200 bytes. The
  // cast comes first so that the whole product is computed in size_t.
  panelPixels =
      std::make_unique<uint8_t[]>(static_cast<size_t>(shown.depthWidth) * shown.depthHeight * 4);
  if (playPath.empty()) {
    RuntimeRef<CamSession> session;
    if (BootstrapSession(session.put()) < 0) (void)session.detach();
    // The watch is made even when the bootstrap failed, so a non-null `deviceWatch` tells that the
    // live camera is read, not that a session was obtained.
    deviceWatch = std::make_unique<panel::DeviceWatch>(std::move(session));
    UpdateDevices();
  }
  state.playback.available = !playPath.empty();
  if (state.playback.available) {
    // The recording's own count, through its device: a recording without depth has none.
    const int32_t count = source.QueryFrameCount();
    // A negative count is no count, and leaves `frameCount` as it was.
    if (count >= 0) state.playback.frameCount = count;
  }
}

void PanelViewerApp::DescribeStreams() {
  DepthColourSource& source = Source();
  const Pictures shown = Shown();
  state.samplesPerMetre = source.DepthSamplesPerMetre();
  state.depthStream = {Utf8Name(source.DeviceName(Stream::kDepth)), "depth 16-bit",
                       shown.depthWidth, shown.depthHeight};
  state.colourStream = {Utf8Name(source.DeviceName(pictureStream)),
                        ShowsInfrared() ? "infrared" : "colour RGB", shown.colourWidth,
                        shown.colourHeight};
  if (ShowsInfrared()) {
    infraredPanelPixels = std::make_unique<uint8_t[]>(static_cast<size_t>(shown.colourWidth) *
                                                      shown.colourHeight * 4);
  }
  depthCalibration = source.Calibration(Stream::kDepth);
  // The points are computed from the samples as shown, so the calibration must be for that size.
  // One given for 640x480 while depth is shown at 320x240 is scaled to 320x240 here; the colour
  // calibration below is only printed and stays as the source gives it.
  if (depthCalibration && (depthCalibration->width != static_cast<uint32_t>(shown.depthWidth) ||
                           depthCalibration->height != static_cast<uint32_t>(shown.depthHeight))) {
    *depthCalibration = ScaledCalibration(*depthCalibration, shown.depthWidth, shown.depthHeight);
  }
  state.depthCalibration = CalibrationLine(depthCalibration);
  state.colourCalibration = CalibrationLine(source.Calibration(pictureStream));
  RefreshControls();
  // Points made with an earlier calibration no longer fit, so the next 3D drawing makes them anew.
  pointsMade = false;
}

void PanelViewerApp::UpdateDevices() {
  if (!deviceWatch) return;
  const uint64_t generation = deviceWatch->Generation();
  if (generation == devicesSeen) return;
  panel::DeviceNames now = deviceWatch->Current();
  // The generation is taken from the copied list, not from the query above: the devices may change
  // between the two calls, and the number kept must belong to the names kept.
  devicesSeen = now.generation;
  state.devices.names = std::move(now.names);
  // By name: positions move as devices come and go; -1 once the device read has left.
  state.devices.shown = -1;
  for (size_t i = 0; i < state.devices.names.size(); ++i) {
    // Of several devices with the same name, the first one is marked as shown.
    if (state.devices.names[i] == state.depthStream.device) {
      state.devices.shown = static_cast<int32_t>(i);
      break;
    }
  }
}

double PanelViewerApp::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

panel::ShownFrames PanelViewerApp::Frames() const {
  const Pictures shown = Shown();
  return {shown.depth,       shown.depthWidth,   shown.depthHeight, shown.colourRgba,
          shown.colourWidth, shown.colourHeight, shown.depthTaken,  shown.colourTaken};
}

void PanelViewerApp::Update() {
  ViewerApp::Update();
  if (!IsReady()) return;
  const double now = Seconds();
  const Pictures shown = Shown();
  // The base class counts the frames it has shown; a counter that differs from the one last seen
  // means a new picture. Without this test a frame staying on screen over several updates would be
  // recorded and counted again each time.
  const bool newDepth = shown.depthShown != depthShownSeen;
  const bool newColour = shown.colourShown != colourShownSeen;
  if (newDepth) {
    depthRate.Add(now);
    depthShownSeen = shown.depthShown;
    recording.SubmitDepth(Frames());
  }
  if (newColour) {
    colourRate.Add(now);
    colourShownSeen = shown.colourShown;
    recording.SubmitColour(Frames());
  }
  // The third value is the frames delivered but not shown: 100 delivered and 97 shown gives 3.
  state.depthCounters = {depthRate.Rate(), shown.depthShown,
                         shown.depthDelivered - shown.depthShown};
  state.colourCounters = {colourRate.Rate(), shown.colourShown,
                          shown.colourDelivered - shown.colourShown};
  state.frameTimes = {shown.depthTaken, shown.colourTaken};
  // The panel's picture follows the frames, as the viewer's does, and a changed setting at once.
  const bool settingChanged =
      state.colouring.map != pictureColouring.map ||
      state.colouring.range.automatic != pictureColouring.range.automatic ||
      state.colouring.range.nearMetres != pictureColouring.range.nearMetres ||
      state.colouring.range.farMetres != pictureColouring.range.farMetres;
  // `settingChanged` must be worked out before this call, because ColourDepthPicture copies the
  // setting into `pictureColouring`. The infrared picture and the points below still need the
  // earlier answer.
  if (newDepth || settingChanged) ColourDepthPicture();
  if (ShowsInfrared() && (newColour || settingChanged)) ColourInfraredPicture();
  if (newDepth || newColour || settingChanged) pointsMade = false;
  recording.Fill(&state.recording);
  UpdatePlayback();
  UpdateDevices();
}

void PanelViewerApp::ColourDepthPicture() {
  const Pictures shown = Shown();
  // Stored before the early return below, so that a change back to the viewer's own picture also
  // counts as handled. Otherwise Update would see a changed setting on every pass.
  pictureColouring = state.colouring;
  const panel::SampleRange range = panel::ResolveRange(
      state.colouring, shown.depth, shown.depthWidth, shown.depthHeight, state.samplesPerMetre);
  // Made before the early return as well: the panel shows a legend for the viewer's own picture
  // too.
  state.legend = panel::MakeLegend(state.colouring, range, state.samplesPerMetre);
  // The default is the viewer's own picture: nothing of the panel's is drawn over it.
  if (panel::IsViewerPicture(state.colouring)) return;
  panel::ColourDepth(state.colouring, range, shown.depth, shown.depthWidth, shown.depthHeight,
                     panelPixels.get());
  const toolkit::ImageType type = panel::KindOf(state.colouring.map) == panel::PictureKind::kGrey
                                      ? toolkit::ImageType::kGrey
                                      : toolkit::ImageType::kColourAlpha;
  // The pixels are coloured in the frame's own order and the mirroring is applied to the image
  // afterwards, so it has to be repeated after every SetFromPixels.
  panelImage.SetFromPixels(panelPixels.get(), shown.depthWidth, shown.depthHeight, type);
  panelImage.Mirror(shown.mirrorVertical, shown.mirrorHorizontal);
}

void PanelViewerApp::ColourInfraredPicture() {
  const Pictures shown = Shown();
  if (shown.infrared == nullptr) return;
  // Replaces the plain "infrared" set by DescribeStreams once a frame tells its sample size; any
  // size other than 8 is shown as 16-bit.
  state.colourStream.format = shown.infraredBits == 8 ? "infrared 8-bit" : "infrared 16-bit";
  // An image from an earlier colouring may remain allocated here. Draw makes the same test before
  // drawing it, so the two conditions must stay alike.
  if (!panel::ColoursInfrared(state.colouring)) return;
  const panel::SampleRange range =
      panel::InfraredRange(shown.infrared, shown.colourWidth, shown.colourHeight);
  panel::ColourInfrared(state.colouring, range, shown.infrared, shown.colourWidth,
                        shown.colourHeight, infraredPanelPixels.get());
  const toolkit::ImageType type = panel::KindOf(state.colouring.map) == panel::PictureKind::kGrey
                                      ? toolkit::ImageType::kGrey
                                      : toolkit::ImageType::kColourAlpha;
  infraredImage.SetFromPixels(infraredPanelPixels.get(), shown.colourWidth, shown.colourHeight,
                              type);
  infraredImage.Mirror(shown.mirrorVertical, shown.mirrorHorizontal);
}

void PanelViewerApp::MakePoints() {
  // Both flags are set before the calibration test. Without a calibration the attempt is therefore
  // not repeated on every drawing, only after Update or DescribeStreams clears `pointsMade`.
  pointsMade = true;
  pointsUploaded = false;
  if (!depthCalibration) return;
  const Pictures shown = Shown();
  // Infrared is no colour: the points then take the depth colouring.
  points3d.Make(
      {shown.depth, shown.depthWidth, shown.depthHeight,
       ShowsInfrared() ? nullptr : shown.colourRgba, shown.colourWidth, shown.colourHeight},
      *depthCalibration, state.colouring, state.samplesPerMetre);
}

void PanelViewerApp::Draw3dView() {
  if (!depthCalibration && !toldNoCalibration) {
    std::fprintf(diagnostics,
                 "depthscope: the 3D view has no points: the depth stream tells no "
                 "calibration (--calibration depth=FILE gives one)\n");
    // Draw3dView runs for every drawing with the view on; the flag limits the message to one.
    toldNoCalibration = true;
  }
  if (!pointsMade) MakePoints();
  if (!pointsUploaded) {
    pointBuffer.Upload(points3d.Points(), points3d.Colours(), points3d.Count());
    pointsUploaded = true;
  }
  const Pictures shown = Shown();
  // The mirroring goes into the projection, so the points themselves stay unmirrored and need no
  // new upload when it changes.
  const panel::Matrix4 projection = panel::LensProjection(
      points3d.Lens(), kNearMetres, kFarMetres, shown.mirrorHorizontal, shown.mirrorVertical);
  const panel::Matrix4 modelView = orbit.ModelView();
  pointBuffer.Draw({0, 0, shown.depthWidth, shown.depthHeight}, projection.data(), modelView.data(),
                   kViewBackground, 1.0f);
}

void PanelViewerApp::UpdatePlayback() {
  if (!state.playback.available) return;
  const int32_t position = Source().QueryFrameIndex();
  // A negative index is no position; the last known one stays on the slider.
  if (position >= 0) state.playback.position = position;
}

void PanelViewerApp::RefreshControls() {
  state.controls.clear();
  for (const DeviceControl& c : Source().Controls()) {
    panel::CameraControl shown;
    shown.name = std::string(c.name);
    shown.unit = std::string(c.unit);
    shown.kind = c.info.kind == kControlBool      ? panel::CameraControl::Kind::kBool
                 : c.info.kind == kControlInteger ? panel::CameraControl::Kind::kInteger
                                                  : panel::CameraControl::Kind::kReal;
    shown.minimum = c.info.minimum;
    shown.maximum = c.info.maximum;
    // A control whose present value is missing is shown at its default.
    shown.value = c.value.value_or(c.info.defaultValue);
    state.controls.push_back(std::move(shown));
  }
}

void PanelViewerApp::Act(const panel::PanelActions& actions) {
  // As --ir --record is refused: the folder format holds depth and colour only.
  if (ShowsInfrared() && (actions.toggleRecording || actions.snapshot)) {
    state.recording.problem = "cannot record infrared: recordings hold depth and colour only";
  } else if (actions.toggleRecording && !commandLineRecording) {
    if (recording.Active()) {
      recording.Stop();
      state.recording.problem.clear();
    } else {
      state.recording.problem =
          recording.Start(state.recordingFolder, Frames(), state.samplesPerMetre);
    }
    // Refreshed now instead of at the next Update, so the state line written after Act already
    // tells the new recording state.
    recording.Fill(&state.recording);
  }
  // Another device chosen: the frame source stopped and started on it, the panel's
  // descriptions after it (a device that cannot serve the streams leaves the one read before).
  if (actions.chooseDevice && deviceWatch && !commandLineRecording && !recording.Active()) {
    ReadFromDevice(*actions.chooseDevice);
    if (IsReady()) DescribeStreams();
    devicesSeen = 0;  // the shown device is worked out again
    UpdateDevices();
  }
  if (actions.snapshot && !ShowsInfrared()) {
    std::string result = recording.Snapshot(Frames(), state.samplesPerMetre, ShownPointCloud());
    // Snapshot returns either the folder written or a message, told apart only by the leading
    // "cannot". The wording of its messages is thus part of the contract.
    if (result.rfind("cannot", 0) == 0) {
      state.recording.problem = std::move(result);
    } else {
      state.recording.snapshotFolder = std::move(result);
      state.recording.problem.clear();
    }
  }
  if (actions.setControl) {
    const ControlSetResult set =
        Source().SetControl(actions.setControl->name, actions.setControl->value);
    if (set.outcome != ControlSetOutcome::kSet)
      std::fprintf(diagnostics, "depthscope: %s\n", set.problem.c_str());
    // Read back after a failure too, so the panel returns to the value the device reports.
    RefreshControls();
  }
  if (!state.playback.available) return;
  DepthColourSource& source = Source();
  // The source is told first and the state flipped after: with `paused` false, true is sent and
  // then stored. Flipping first would send the old value. A seek asked together with a step comes
  // later and decides the position.
  if (actions.togglePause) source.SetPause(!state.playback.paused);
  if (actions.realtime) source.SetRealtime(*actions.realtime);
  if (actions.stepForward) source.SetFrameIndex(state.playback.position + 1);
  if (actions.seekTo) source.SetFrameIndex(*actions.seekTo);
  if (actions.togglePause) state.playback.paused = !state.playback.paused;
  if (actions.realtime) state.playback.realtime = *actions.realtime;
}

void PanelViewerApp::Draw() {
  ViewerApp::Draw();
  if (!IsReady()) return;
  if (!panel::IsViewerPicture(state.colouring) && panelImage.IsAllocated()) {
    SetColour(255);
    // At chosen sizes the image is stretched to the same place as the viewer's picture; otherwise
    // it is drawn at the top left in its own size.
    if (const PicturePlaces places = Places(); !defaultSizes && places.depth) {
      panelImage.Draw(places.depth->x, places.depth->y, places.depth->width, places.depth->height);
    } else {
      panelImage.Draw(0, 0);
    }
  }
  if (ShowsInfrared() && panel::ColoursInfrared(state.colouring) && infraredImage.IsAllocated()) {
    SetColour(255);
    const PicturePlaces places = Places();
    if (places.colour) {
      infraredImage.Draw(places.colour->x, places.colour->y, places.colour->width,
                         places.colour->height);
    }
  }
  // Without the panel there are no pointer readout, actions or state lines.
  if (!view.Started()) {
    if (state.view3d) Draw3dView();
    return;
  }
  view.BeginFrame();
  if (state.view3d) {
    const Pictures pictures = Shown();
    const panel::ViewRegion region{0.0f, 0.0f, static_cast<float>(pictures.depthWidth),
                                   static_cast<float>(pictures.depthHeight)};
    // Moves the camera before the points are drawn, so a drag shows in the same frame.
    panel::FollowPointer(orbit, view.PointerMotion(), region, points3d.Lens().fy);
    Draw3dView();
  }
  float pointerX = 0.0f;
  float pointerY = 0.0f;
  view.Pointer(&pointerX, &pointerY);
  const Pictures shown = Shown();
  // The 3D view is no flat picture: no sample lies under the pointer there.
  if (state.view3d && pointerX >= 0.0f && pointerY >= 0.0f && pointerX < shown.depthWidth &&
      pointerY < shown.depthHeight) {
    pointerX = -1.0f;
    pointerY = -1.0f;
  }
  state.readout = panel::LookUpReadoutWithInfrared(
      ReadoutLayout(shown), {shown.depth, shown.depthWidth, shown.depthHeight},
      {shown.infrared, shown.colourWidth, shown.colourHeight, shown.infraredBits}, pointerX,
      pointerY, state.samplesPerMetre);
  const panel::PanelActions actions =
      view.Finish(state, {!commandLineRecording,
                          deviceWatch != nullptr && !commandLineRecording && !recording.Active()});
  // The 3D view is already drawn by now, so the reset is seen from the next frame.
  if (actions.resetView) orbit.Reset();
  Act(actions);
  WriteStateLine();
}

panel::PictureLayout PanelViewerApp::ReadoutLayout(const Pictures& shown) const {
  panel::PictureLayout layout = panel::ViewerLayout(shown.mirrorHorizontal, shown.mirrorVertical);
  if (defaultSizes) return layout;
  // A chosen size is fitted into its place: the readout looks where it is drawn.
  const PicturePlaces places = Places();
  auto toPanel = [](const std::optional<PictureRect>& rect) {
    return rect ? panel::PictureRect{rect->x, rect->y, rect->width, rect->height}
                : panel::PictureRect{};
  };
  layout.depth = toPanel(places.depth);
  layout.colour = toPanel(places.colour);
  return layout;
}

bool PanelViewerApp::WantsKeyboard() const {
  return view.WantsKeyboard();
}

void PanelViewerApp::KeyPressed(int key) {
  if (state.view3d && (key == 'R' || key == 'r')) {
    orbit.Reset();
    // The key is used up here and does not reach ViewerApp while the 3D view is on.
    return;
  }
  ViewerApp::KeyPressed(key);
}

void PanelViewerApp::Exit() {
  ViewerApp::Exit();
  recording.Stop();
  view.Stop();
}

void PanelViewerApp::WriteStateLine() {
  if (!stateFile) return;
  std::string line = panel::StateLine(state);
  // Drawing repeats far more often than the state changes, so equal lines are dropped. The flush
  // lets another process read each line while the viewer runs.
  if (line == lastStateLine) return;
  std::fprintf(stateFile.get(), "%s\n", line.c_str());
  std::fflush(stateFile.get());
  lastStateLine = std::move(line);
}

}  // namespace depthscope
