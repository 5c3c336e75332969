#include "toolkit/window_app.h"

#include "toolkit/gl_draw.h"
#include "toolkit/window.h"

namespace depthscope::toolkit {

void WindowApp::SetColour(int grey) {
  colour_ = Rgba::Grey(grey);
  if (window_ != nullptr) gl::SetColour(colour_);
}

std::pair<int, int> WindowApp::SurfaceSize() const {
  return window_ != nullptr ? window_->FramebufferSize() : std::pair<int, int>{0, 0};
}

GLFWwindow* WindowApp::NativeWindow() const {
  return window_ != nullptr ? window_->Handle() : nullptr;
}

void WindowApp::DrawRadialGradient(Rgba inner, Rgba outer) {
  if (window_ == nullptr) return;
  const auto [width, height] = window_->FramebufferSize();
  gl::DrawRadialGradient(width, height, inner, outer);
  gl::SetColour(colour_);
}

}  // namespace depthscope::toolkit
