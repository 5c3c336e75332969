#pragma once

#include <cstddef>
#include <cstdint>

#include "toolkit/rgba.h"

namespace depthscope::toolkit {

// A window rectangle in pixels, from the top left corner.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Points in an OpenGL vertex buffer, drawn as GL_POINTS through given matrices (legacy
// fixed-function pipeline, as the rest of the toolkit). Upload and Draw need the window's
// context current; the buffer is made by the first Upload and released by the destructor, which
// needs that context too. Used on one thread.
class PointBuffer {
 public:
  PointBuffer() = default;
  ~PointBuffer();
  PointBuffer(const PointBuffer&) = delete;
  PointBuffer& operator=(const PointBuffer&) = delete;

  // Replaces the points: `count` x, y, z floats and as many R, G, B, A colours.
  void Upload(const float* xyz, const uint32_t* rgba, size_t count);
  size_t Count() const { return count_; }

  // Clears `rect` to `background` and draws the points into it with a depth test, `projection`
  // and `modelView` column-major; leaves the toolkit's 2D state (gl::BeginFrame) behind.
  void Draw(const PixelRect& rect, const float* projection, const float* modelView, Rgba background,
            float pointSize) const;

 private:
  unsigned buffer_ = 0;  // 0 until the first Upload
  size_t capacity_ = 0;  // points the buffer holds room for
  size_t count_ = 0;
};

}  // namespace depthscope::toolkit
