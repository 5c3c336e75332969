#pragma once

#include <memory>
#include <string>
#include <utility>

#include "toolkit/stop_request.h"
#include "toolkit/window_app.h"

struct GLFWwindow;

namespace depthscope::toolkit {

enum class ScreenMode : int {
  kWindow = 0,
  kFullScreen = 1,
};

// The application's window: a GLFW window with an OpenGL (compatibility) context, and the run
// loop that drives a WindowApp in it. One per process, used on the main thread only (GLFW's rule).
class Window {
 public:
  Window() = default;
  // Closes the window and shuts GLFW down.
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Connects to the display and opens a width x height window (or the primary monitor's full
  // screen) whose context is then current on this thread. False, with one line on standard error
  // naming the cause, when the display cannot be opened or the window or context cannot be made.
  // Blocking: talks to the display server.
  bool Open(int width, int height, ScreenMode mode, const std::string& title = "depthscope");

  // Runs app until Escape is pressed or the window is closed, then calls its Exit, destroys it
  // (with the context still current, so its images release their textures) and returns. Order:
  // Setup once, Update once, then per pass: key events, full-screen and title change, Update,
  // clear to the
  // background colour, Draw, buffer swap, and a wait for the next 1/60 s tick when the swap came
  // back early (a display that ignores the swap interval must not make the loop spin a core).
  // Blocking for the whole run. Without an open window app is destroyed at once.
  void Run(std::unique_ptr<WindowApp> app);
  // The same, and the loop also ends, as on Escape, at the first pass that finds `stop`
  // requested (borrowed for the run).
  void Run(std::unique_ptr<WindowApp> app, const StopRequest& stop);

  // Run in steps, for benchmarks that time single passes: Attach does what Run does before its
  // loop (Setup, the first Update); Pass is one pass of the loop without the 1/60 s wait, false
  // when the window is closing; Detach calls Exit and lets go of app, which stays the caller's.
  // Without an open window Attach does nothing and Pass returns false.
  void Attach(WindowApp& app);
  bool Pass();
  void Detach();

  bool IsOpen() const { return window_ != nullptr; }
  // The GLFW window; null before Open.
  GLFWwindow* Handle() const { return window_; }
  bool IsFullScreen() const { return fullScreen_; }
  // Size of the drawing surface in pixels: the window's, or the screen's in full screen.
  std::pair<int, int> FramebufferSize() const;

 private:
  static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
  static void OnChar(GLFWwindow* window, unsigned int codepoint);

  void ApplyFullScreen(bool on);
  void ApplyVerticalSync(bool on);
  void ApplyTitle(const std::string& title);

  GLFWwindow* window_ = nullptr;  // owned
  bool glfwStarted_ = false;
  WindowApp* app_ = nullptr;  // borrowed from Run while it runs
  bool fullScreen_ = false;
  int verticalSync_ = -1;  // swap interval applied last; -1 before the first
  std::string title_;      // the title shown
  // Where the window was before going full screen, to return there.
  int windowedX_ = 0;
  int windowedY_ = 0;
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
};

}  // namespace depthscope::toolkit
