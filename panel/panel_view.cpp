#include "panel/panel_view.h"

#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl2.h>
#include <imgui_stdlib.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace depthscope::panel {

namespace {

constexpr float kWidth = 800.0f;
constexpr float kHeight = 360.0f;
constexpr float kLegendWidth = 256.0f;
constexpr float kLegendHeight = 14.0f;

// `times`: when the last frame was taken, on the counters' line so that the layout keeps its
// rows.
void StreamLine(const char* kind, const StreamDescription& stream, const StreamCounters& counters,
                const std::string& times) {
  ImGui::Text("%s: %s, %s %dx%d", kind, stream.device.c_str(), stream.format.c_str(), stream.width,
              stream.height);
  ImGui::Text("  %.1f fps, %" PRIu64 " shown, %" PRIu64 " dropped%s", counters.framesPerSecond,
              counters.shown, counters.dropped, times.c_str());
}

void ReadoutLine(const Readout& readout) {
  if (readout.over == Readout::Over::kNothing) {
    ImGui::TextUnformatted("Depth at pointer: -");
    return;
  }
  if (readout.over == Readout::Over::kInfraredPicture) {
    // A 16-bit value is a number over the whole range; an 8-bit one a grey level.
    if (readout.infraredBits == 8) {
      ImGui::Text("Infrared at pointer (%d,%d): grey level %u", readout.sampleX, readout.sampleY,
                  readout.infrared);
    } else {
      ImGui::Text("Infrared at pointer (%d,%d): %u of 65535", readout.sampleX, readout.sampleY,
                  readout.infrared);
    }
    return;
  }
  const char* over = readout.over == Readout::Over::kDepthPicture ? "depth" : "colour";
  if (!readout.hasReading) {
    ImGui::Text("Depth at pointer (%s %d,%d): no reading", over, readout.sampleX, readout.sampleY);
    return;
  }
  ImGui::Text("Depth at pointer (%s %d,%d): %u = %.3f m", over, readout.sampleX, readout.sampleY,
              readout.raw, readout.metres);
}

void ColouringControls(ColouringSetting& colouring) {
  int map = static_cast<int>(colouring.map);
  ImGui::TextUnformatted("Colouring:");
  ImGui::SameLine();
  ImGui::RadioButton("banded grey", &map, static_cast<int>(ColourMap::kBandedGrey));
  ImGui::SameLine();
  ImGui::RadioButton("linear grey", &map, static_cast<int>(ColourMap::kLinearGrey));
  ImGui::SameLine();
  ImGui::RadioButton("turbo", &map, static_cast<int>(ColourMap::kTurbo));
  colouring.map = static_cast<ColourMap>(map);
  ImGui::Checkbox("automatic range", &colouring.range.automatic);
  // Always there, greyed out while the range is automatic: the panel's layout never moves.
  ImGui::SameLine();
  ImGui::BeginDisabled(colouring.range.automatic);
  ImGui::PushItemWidth(80.0f);
  ImGui::InputFloat("near m", &colouring.range.nearMetres, 0.0f, 0.0f, "%.2f");
  ImGui::SameLine();
  ImGui::InputFloat("far m", &colouring.range.farMetres, 0.0f, 0.0f, "%.2f");
  ImGui::PopItemWidth();
  ImGui::EndDisabled();
}

void LegendBar(const Legend& legend) {
  if (legend.pixels.size() < static_cast<size_t>(Legend::kSteps) * 4) return;
  ImGui::Text("%.2f m", legend.nearMetres);
  ImGui::SameLine();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  ImDrawList* drawList = ImGui::GetWindowDrawList();
  const float step = kLegendWidth / Legend::kSteps;
  for (int32_t i = 0; i < Legend::kSteps; ++i) {
    const uint8_t* pixel = &legend.pixels[static_cast<size_t>(i) * 4];
    drawList->AddRectFilled(ImVec2(origin.x + i * step, origin.y),
                            ImVec2(origin.x + (i + 1) * step, origin.y + kLegendHeight),
                            IM_COL32(pixel[0], pixel[1], pixel[2], 255));
  }
  ImGui::Dummy(ImVec2(kLegendWidth, kLegendHeight));
  ImGui::SameLine();
  ImGui::Text("%.2f m", legend.farMetres);
}

void RecordingControls(PanelState& state, const PanelOffers& offers, PanelActions& actions) {
  RecordingStatus& recording = state.recording;
  if (!offers.recording) {
    ImGui::TextUnformatted("Recording from the command line");
  } else {
    ImGui::PushItemWidth(220.0f);
    if (!recording.active) {
      // The field edits the string itself, grown as the user types: no name is cut short.
      ImGui::InputTextWithHint("##folder", "folder (empty: a new one here)",
                               &state.recordingFolder);
    } else {
      ImGui::Text("into %s", recording.folder.c_str());
    }
    ImGui::PopItemWidth();
    ImGui::SameLine();
    if (ImGui::Button(recording.active ? "Stop recording" : "Record")) {
      actions.toggleRecording = true;
    }
  }
  if (ImGui::Button("Snapshot")) actions.snapshot = true;
  ImGui::SameLine();
  ImGui::Text("depth %" PRIu64 " written, %" PRIu64 " dropped; colour %" PRIu64 " written, %" PRIu64
              " dropped",
              recording.depthWritten, recording.depthDropped, recording.colourWritten,
              recording.colourDropped);
  if (!recording.problem.empty()) ImGui::TextWrapped("%s", recording.problem.c_str());
  if (!recording.active && !recording.folder.empty()) {
    ImGui::Text("last recording: %s", recording.folder.c_str());
  }
  if (!recording.snapshotFolder.empty()) {
    ImGui::Text("last snapshot: %s", recording.snapshotFolder.c_str());
  }
}

void PlaybackControls(const PlaybackStatus& playback, PanelActions& actions) {
  if (!playback.available) return;
  if (ImGui::Button(playback.paused ? "Resume" : "Pause")) actions.togglePause = true;
  ImGui::SameLine();
  if (ImGui::Button("Step")) actions.stepForward = true;
  ImGui::SameLine();
  bool realtime = playback.realtime;
  if (ImGui::Checkbox("real-time pace", &realtime)) actions.realtime = realtime;
  if (playback.frameCount > 0) {
    int position = playback.position;
    ImGui::PushItemWidth(360.0f);
    if (ImGui::SliderInt("frame", &position, 0, playback.frameCount - 1)) {
      actions.seekTo = position;
    }
    ImGui::PopItemWidth();
  } else {
    ImGui::Text("frame %d", playback.position);
  }
}

// Appended below everything else: the controls above keep their places.
void View3dControls(PanelState& state, PanelActions& actions) {
  ImGui::Separator();
  ImGui::Checkbox("3D view", &state.view3d);
  ImGui::SameLine();
  ImGui::BeginDisabled(!state.view3d);
  if (ImGui::Button("Reset view")) actions.resetView = true;
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::TextUnformatted("(r; drag: left orbits, right pans; scroll zooms)");
}

// After the 3D controls, so that every control above keeps its place.
// One checkbox per bool control on a line, then a slider per other control on the next, each
// within the device's range: two lines, so that the panel still fits below the pictures.
void CameraControls(const std::vector<CameraControl>& controls, PanelActions& actions) {
  if (controls.empty()) return;
  ImGui::Separator();
  bool first = true;
  for (const CameraControl& c : controls) {
    if (c.kind != CameraControl::Kind::kBool) continue;
    if (!first) ImGui::SameLine();
    first = false;
    bool on = c.value != 0.0f;
    if (ImGui::Checkbox(c.name.c_str(), &on))
      actions.setControl = ControlChange{c.name, on ? 1.0f : 0.0f};
  }
  first = true;
  for (const CameraControl& c : controls) {
    if (c.kind == CameraControl::Kind::kBool) continue;
    if (!first) ImGui::SameLine();
    first = false;
    const std::string format = c.unit.empty() ? std::string("%g") : "%g " + c.unit;
    ImGui::SetNextItemWidth(130.0f);
    if (c.kind == CameraControl::Kind::kInteger) {
      int value = static_cast<int>(c.value);
      const std::string integer = c.unit.empty() ? std::string("%d") : "%d " + c.unit;
      if (ImGui::SliderInt(c.name.c_str(), &value, static_cast<int>(c.minimum),
                           static_cast<int>(c.maximum), integer.c_str()))
        actions.setControl = ControlChange{c.name, static_cast<float>(value)};
    } else {
      float value = c.value;
      if (ImGui::SliderFloat(c.name.c_str(), &value, c.minimum, c.maximum, format.c_str()))
        actions.setControl = ControlChange{c.name, value};
    }
  }
}

void CalibrationLines(const PanelState& state) {
  ImGui::Text("Depth %s", state.depthCalibration.c_str());
  ImGui::Text("Colour %s", state.colourCalibration.c_str());
}

// Last of all, so that every control above keeps its place: the devices present, the one
// shown marked; a click on another asks for it.
void DeviceRows(const DeviceList& devices, const PanelOffers& offers, PanelActions& actions) {
  if (devices.names.empty()) return;
  ImGui::Separator();
  ImGui::TextUnformatted("Devices");
  ImGui::BeginDisabled(!offers.chooseDevice);
  for (size_t i = 0; i < devices.names.size(); ++i) {
    const int32_t position = static_cast<int32_t>(i);
    const std::string row = std::to_string(i) + ": " + devices.names[i];
    ImGui::PushID(position);
    if (ImGui::Selectable(row.c_str(), position == devices.shown) && position != devices.shown)
      actions.chooseDevice = position;
    ImGui::PopID();
  }
  ImGui::EndDisabled();
}

}  // namespace

PanelView::~PanelView() {
  Stop();
}

bool PanelView::Start(GLFWwindow* window, float width, float height) {
  if (context_ != nullptr) return true;
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  // Nothing written into the current folder.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  if (window == nullptr) {
    io.DisplaySize = ImVec2(width, height);
    unsigned char* pixels = nullptr;
    int atlasWidth = 0;
    int atlasHeight = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &atlasWidth, &atlasHeight);
    return true;
  }
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true)) {
    Stop();
    return false;
  }
  if (!ImGui_ImplOpenGL2_Init()) {
    ImGui_ImplGlfw_Shutdown();
    Stop();
    return false;
  }
  backEnds_ = true;
  return true;
}

void PanelView::Stop() {
  if (context_ == nullptr) return;
  ImGui::SetCurrentContext(context_);
  if (backEnds_) {
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    backEnds_ = false;
  }
  ImGui::DestroyContext(context_);
  context_ = nullptr;
}

void PanelView::BeginFrame() {
  ImGui::SetCurrentContext(context_);
  if (backEnds_) {
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGlfw_NewFrame();
  } else {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
  }
  ImGui::NewFrame();
}

void PanelView::Pointer(float* x, float* y) const {
  const ImVec2 position = ImGui::GetIO().MousePos;
  *x = position.x;
  *y = position.y;
}

PointerInput PanelView::PointerMotion() const {
  const ImGuiIO& io = ImGui::GetIO();
  PointerInput pointer;
  pointer.x = io.MousePos.x;
  pointer.y = io.MousePos.y;
  // ImGui's delta is 0 when either position is unknown (the pointer left the window).
  pointer.dx = io.MouseDelta.x;
  pointer.dy = io.MouseDelta.y;
  for (int button = 0; button < 3; ++button) {
    pointer.down[button] = io.MouseDown[button];
    pointer.pressedX[button] = io.MouseClickedPos[button].x;
    pointer.pressedY[button] = io.MouseClickedPos[button].y;
  }
  pointer.wheel = io.MouseWheel;
  return pointer;
}

PanelActions PanelView::Finish(PanelState& state, const PanelOffers& offers) {
  PanelActions actions;
  ImGui::SetNextWindowPos(ImVec2(0.0f, kTop));
  ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                      ImGuiWindowFlags_NoSavedSettings;
  if (ImGui::Begin("depthscope panel", nullptr, kFlags)) {
    StreamLine("Depth", state.depthStream, state.depthCounters, TakenText(state.frameTimes.depth));
    StreamLine("Colour", state.colourStream, state.colourCounters,
               TakenText(state.frameTimes.colour) + OffsetText(state.frameTimes));
    ReadoutLine(state.readout);
    ImGui::Separator();
    ColouringControls(state.colouring);
    LegendBar(state.legend);
    ImGui::Separator();
    RecordingControls(state, offers, actions);
    ImGui::Separator();
    PlaybackControls(state.playback, actions);
    View3dControls(state, actions);
    CalibrationLines(state);
    CameraControls(state.controls, actions);
    DeviceRows(state.devices, offers, actions);
  }
  ImGui::End();
  ImGui::Render();
  if (backEnds_) ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  return actions;
}

bool PanelView::WantsKeyboard() const {
  if (context_ == nullptr) return false;
  ImGui::SetCurrentContext(context_);
  return ImGui::GetIO().WantCaptureKeyboard;
}

}  // namespace depthscope::panel
