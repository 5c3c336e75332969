#pragma once

#include <string>
#include <utility>

#include "toolkit/rgba.h"

struct GLFWwindow;

namespace depthscope::toolkit {

class Window;

// Key codes handed to WindowApp::KeyPressed. A key that types a character arrives as that
// character's code point ('f' = 102, 'F' = 70 with shift, '1' = 49). A key that types nothing
// (cursor keys, function keys, ...) arrives as kSpecialKeyBase + its GLFW key code (GLFW_KEY_LEFT
// etc.), above every code point. Modifier and lock keys on their own do not arrive. Escape never
// arrives: it ends the run loop.
inline constexpr int kSpecialKeyBase = 0x110000;

// Base of an application driven by Window::Run. Every callback runs on the thread that called
// Run (the main thread), inside the run loop; none may block for long, since they pace the frames.
//
// The frame settings (vertical sync, background colour, drawing colour, full-screen request) are
// kept here, so that an application's set-up and update run unchanged without a window, as in
// tests. While a Window runs the application, it applies them: the drawing colour at once, the
// others at the next frame.
class WindowApp {
 public:
  WindowApp() = default;
  virtual ~WindowApp() = default;
  WindowApp(const WindowApp&) = delete;
  WindowApp& operator=(const WindowApp&) = delete;

  // Once, after the window exists and before the first update.
  virtual void Setup() {}
  // Once before the frame loop, then once per pass of the loop, before Draw.
  virtual void Update() {}
  // Once per displayed frame, after the window was cleared to the background colour. The OpenGL
  // context is current here, so images may be drawn.
  virtual void Draw() {}
  // On every key press and on every automatic repeat of a held key; see kSpecialKeyBase.
  virtual void KeyPressed(int key) { static_cast<void>(key); }
  // Asked before every key is handled: true keeps keys (Escape too) from KeyPressed and from
  // ending the run loop, as while a text field of an on-screen panel has the keyboard.
  virtual bool WantsKeyboard() const { return false; }
  // When the run loop has ended (Escape or the window closed), just before the window destroys
  // the application.
  virtual void Exit() {}

  // Swap buffers in step with the display refresh (swap interval 1) or not. Off at first. The
  // window caps the loop at 60 frames a second either way.
  void SetVerticalSync(bool on) { verticalSync_ = on; }
  bool VerticalSync() const { return verticalSync_; }

  // The colour the window is cleared to before each Draw. Black at first.
  void SetBackgroundColour(int grey, int alpha = 255) {
    backgroundColour_ = Rgba::Grey(grey, alpha);
  }
  Rgba BackgroundColour() const { return backgroundColour_; }

  // The colour that images drawn afterwards are multiplied with; white (untinted) at first.
  void SetColour(int grey);
  Rgba Colour() const { return colour_; }

  // The window's title from the next displayed frame on; an empty title keeps the one the
  // window was opened with.
  void SetTitle(std::string title) { title_ = std::move(title); }
  const std::string& Title() const { return title_; }

  // Switches between the window's size and full screen at the next displayed frame.
  void ToggleFullScreen() { fullScreen_ = !fullScreen_; }
  // The requested mode, which the window follows at the next frame.
  bool FullScreen() const { return fullScreen_; }

  // The drawing surface's size in pixels (the window's, or the screen's in full screen);
  // 0 x 0 without a window.
  std::pair<int, int> SurfaceSize() const;

  // The GLFW window running the application, for a UI library's back end; null without one.
  GLFWwindow* NativeWindow() const;

  // Paints the whole window: inner at its centre, shading circularly to outer at its corners.
  // Writes no depth and leaves the drawing colour as it was. Draws only from inside Draw while a
  // window runs the application; otherwise does nothing.
  void DrawRadialGradient(Rgba inner, Rgba outer);

 private:
  friend class Window;

  Window* window_ = nullptr;  // borrowed: the window running this application, if any
  bool verticalSync_ = false;
  bool fullScreen_ = false;
  std::string title_;
  Rgba backgroundColour_ = Rgba::Grey(0);
  Rgba colour_ = Rgba::Grey(255);
};

}  // namespace depthscope::toolkit
