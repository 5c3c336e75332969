#include "toolkit/point_buffer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "toolkit/gl_draw.h"

namespace depthscope::toolkit {

namespace {

constexpr size_t kPointBytes = 3 * sizeof(float) + sizeof(uint32_t);

}  // namespace

PointBuffer::~PointBuffer() {
  if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
}

void PointBuffer::Upload(const float* xyz, const uint32_t* rgba, size_t count) {
  if (buffer_ == 0) glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // The storage is kept while the count fits: a frame's upload is then two copies.
  if (count > capacity_) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * kPointBytes), nullptr,
                 GL_STREAM_DRAW);
    capacity_ = count;
  }
  if (count > 0) {
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * 3 * sizeof(float)), xyz);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(capacity_ * 3 * sizeof(float)),
                    static_cast<GLsizeiptr>(count * sizeof(uint32_t)), rgba);
  }
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  count_ = count;
}

void PointBuffer::Draw(const PixelRect& rect, const float* projection, const float* modelView,
                       Rgba background, float pointSize) const {
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int framebufferHeight = viewport[3];
  const int bottom = framebufferHeight - rect.y - rect.height;
  glViewport(rect.x, bottom, rect.width, rect.height);
  glScissor(rect.x, bottom, rect.width, rect.height);
  glEnable(GL_SCISSOR_TEST);
  gl::Clear(background);
  if (buffer_ != 0 && count_ > 0) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(modelView);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glPointSize(pointSize);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0,
                   reinterpret_cast<const void*>(capacity_ * 3 * sizeof(float)));
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(count_));
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPointSize(1.0f);
  }
  glDisable(GL_SCISSOR_TEST);
  gl::BeginFrame(viewport[2], viewport[3]);
}

}  // namespace depthscope::toolkit
