// The control panel's drawing with Dear ImGui, in the free area of the window below the
// pictures. It reads the panel state, lets the user change its settings in place, and hands
// back the actions asked for; it decides nothing else.
//
// Threads: everything on the thread that runs the window (GLFW's and ImGui's rule). Start
// installs ImGui's GLFW callbacks, which call the window's own first; Stop restores them.
#pragma once

#include <cstdint>
#include <optional>

#include "panel/orbit_camera.h"
#include "panel/panel_state.h"

struct GLFWwindow;
struct ImGuiContext;

namespace depthscope::panel {

// What the user asked for in one frame of the panel.
struct PanelActions {
  bool toggleRecording = false;
  bool snapshot = false;
  bool togglePause = false;
  bool stepForward = false;
  std::optional<int32_t> seekTo;
  std::optional<bool> realtime;
  bool resetView = false;                   // the 3D view back to the camera's own viewpoint
  std::optional<ControlChange> setControl;  // a camera control moved
  std::optional<int32_t> chooseDevice;      // the device position clicked in the device list
};

// Which controls the panel offers.
struct PanelOffers {
  bool recording = true;      // false while the command line records (--record)
  bool chooseDevice = false;  // the device list's rows can be chosen (the live camera)
};

class PanelView {
 public:
  // The panel's top edge in window pixels: below the 240-pixel-high pictures.
  static constexpr float kTop = 240.0f;

  PanelView() = default;
  ~PanelView();
  PanelView(const PanelView&) = delete;
  PanelView& operator=(const PanelView&) = delete;

  // Makes the ImGui context and its GLFW and OpenGL2 back ends for `window`, whose OpenGL
  // context must be current. With a null window, a context without back ends for
  // width x height, which builds frames but draws nothing (benchmarks). No settings file is
  // read or written. False when a back end cannot start.
  bool Start(GLFWwindow* window, float width = 800.0f, float height = 600.0f);
  // Shuts the back ends and the context down (the OpenGL context still current). Idempotent.
  void Stop();
  bool Started() const { return context_ != nullptr; }

  // Begins a frame: reads the mouse and keyboard. Then Pointer gives the pointer's window
  // position (negative far off when it is outside the window).
  void BeginFrame();
  void Pointer(float* x, float* y) const;
  // The pointer's motion, buttons and scroll since the last frame.
  PointerInput PointerMotion() const;
  // Builds the panel's widgets from `state` (changing its settings as the user does) and draws
  // them over the window; returns the actions asked for.
  PanelActions Finish(PanelState& state, const PanelOffers& offers);

  // A text field has the keyboard: keys are the panel's, not the viewer's.
  bool WantsKeyboard() const;

 private:
  ImGuiContext* context_ = nullptr;  // owned
  bool backEnds_ = false;
};

}  // namespace depthscope::panel
