#include "vcam/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "imaging/row_fill.h"
#include "vcam/ball_rows.h"

namespace depthscope::vcam {
namespace {

// Room geometry in metres. The camera sits at the origin looking along +z, x to the right,
// y downwards; the floor is the plane y = kCameraHeight.
constexpr double kCameraHeight = 0.9;
constexpr double kBackWall = 3.5;
constexpr double kSideWall = 1.8;  // side walls at x = -kSideWall and x = +kSideWall
constexpr double kHalfFieldOfView = 0.5235987755982988;  // 30 degrees either side
constexpr double kTileSize = 0.5;
// The depth sensor's projector sits this far to the right of its camera: the background
// just left of a near object gets no pattern and reads 0.
constexpr double kProjectorBaseline = 0.075;
constexpr double kStaticTime = 2.0;
constexpr uint32_t kMaxWidth = 4096;

// Glossy window pane on the back wall (no depth reading).
constexpr double kWindowX0 = -1.25, kWindowX1 = -0.45, kWindowY0 = -1.05, kWindowY1 = -0.25;

struct Bgr {
  uint8_t b, g, r;
};
constexpr Bgr kWallColour{196, 206, 214};
constexpr Bgr kSideWallColour{160, 172, 184};
constexpr Bgr kFloorColour{62, 108, 152};
constexpr Bgr kFloorLineColour{38, 70, 104};
constexpr Bgr kWindowColour{236, 202, 150};
constexpr Bgr kBallColour{70, 185, 60};

// A box standing on the floor, its front face towards the camera.
struct Box {
  double x0, x1, yTop, zFront, zBack;
  Bgr front, top;
};
struct Ball {
  double x, y, z, r;
};
struct Scene {
  std::array<Box, 2> boxes;
  Ball ball;
};

// Everything moves periodically, so any time value shows a plausible picture.
Scene SceneAt(double seconds, bool staticScene) {
  const double t = staticScene ? kStaticTime : std::fmod(seconds, 3600.0);
  Scene s{};
  // A crate sliding left and right at about 2 m.
  const double ax = 0.85 * std::sin(0.6 * t);
  s.boxes[0] = {ax - 0.25, ax + 0.25, kCameraHeight - 0.5, 2.1, 2.6, {40, 80, 215}, {95, 145, 240}};
  // A tall box coming towards the camera and going back, 0.9 m to 2.4 m.
  const double bz = 1.65 + 0.75 * std::sin(0.4 * t + 1.0);
  s.boxes[1] = {0.45, 0.8, kCameraHeight - 1.1, bz, bz + 0.3, {190, 110, 30}, {230, 165, 95}};
  // A ball bouncing on a circle in front of them, 0.7 m to 1.6 m away.
  const double r = 0.18;
  s.ball = {-0.45 + 0.35 * std::cos(0.9 * t),
            kCameraHeight - r - 0.55 * std::abs(std::sin(2.2 * t)), 1.3 + 0.45 * std::sin(0.9 * t),
            r};
  return s;
}

struct Camera {
  double fx, fy, cx, cy;
};

Camera CameraFor(uint32_t width, uint32_t height) {
  const double f = (width / 2.0) / std::tan(kHalfFieldOfView);
  return {f, f, width / 2.0, height / 2.0};
}

// A whole number of rows, so that a tilted picture's rows are the level picture's rows moved.
Camera TiltedCamera(Camera cam, int32_t tiltRows) {
  cam.cy += tiltRows;
  return cam;
}

// First pixel whose centre lies at or after coordinate c, clamped to [0, limit].
int32_t FirstPixel(double c, uint32_t limit) {
  const double p = std::ceil(c - 0.5);
  return static_cast<int32_t>(std::clamp(p, 0.0, static_cast<double>(limit)));
}

// Distance of the nearest surface of the empty room along the optical axis at row v, not
// counting the side walls.
double RowDistance(const Camera& cam, uint32_t v) {
  const double dy = (v + 0.5 - cam.cy) / cam.fy;
  return dy > 0 ? std::min(kCameraHeight / dy, kBackWall) : kBackWall;
}

// Columns [0, left) and [right, width) of row v show the side walls.
void SideWallSpans(const Camera& cam, uint32_t width, double rowZ, int32_t* left, int32_t* right) {
  const double half = cam.fx * kSideWall / rowZ;
  *left = FirstPixel(cam.cx - half, width);
  *right = FirstPixel(cam.cx + half, width);
}

struct Rect {
  int32_t u0, u1, v0, v1;  // pixel ranges [u0, u1) x [v0, v1)
};

Rect Project(const Camera& cam, uint32_t width, uint32_t height, double x0, double x1, double y0,
             double y1, double z) {
  return {FirstPixel(cam.cx + cam.fx * x0 / z, width), FirstPixel(cam.cx + cam.fx * x1 / z, width),
          FirstPixel(cam.cy + cam.fy * y0 / z, height),
          FirstPixel(cam.cy + cam.fy * y1 / z, height)};
}

// Rows of a box's top face (visible while it is below eye level) and their distance.
template <typename Fill>
void ForTopFace(const Camera& cam, uint32_t width, uint32_t height, const Box& box, Fill fill) {
  if (box.yTop <= 0) return;
  const int32_t vBegin = FirstPixel(cam.cy + cam.fy * box.yTop / box.zBack, height);
  const int32_t vEnd = FirstPixel(cam.cy + cam.fy * box.yTop / box.zFront, height);
  for (int32_t v = vBegin; v < vEnd; ++v) {
    const double z = cam.fy * box.yTop / (v + 0.5 - cam.cy);
    fill(v, FirstPixel(cam.cx + cam.fx * box.x0 / z, width),
         FirstPixel(cam.cx + cam.fx * box.x1 / z, width), z);
  }
}

// The pixels whose rays may meet the ball: the square of side 2r projected from the nearest
// and from the farthest depth of the ball holds its silhouette.
Rect BallBox(const Camera& cam, uint32_t width, uint32_t height, const Ball& ball) {
  const Rect n = Project(cam, width, height, ball.x - ball.r, ball.x + ball.r, ball.y - ball.r,
                         ball.y + ball.r, ball.z - ball.r);
  const Rect f = Project(cam, width, height, ball.x - ball.r, ball.x + ball.r, ball.y - ball.r,
                         ball.y + ball.r, ball.z + ball.r);
  return {std::min(n.u0, f.u0), std::max(n.u1, f.u1), std::min(n.v0, f.v0), std::max(n.v1, f.v1)};
}

// Row v of the ball's front half, for its vector kernels (ball_rows.h).
BallRow BallRowAt(const Camera& cam, const Ball& ball, int32_t v) {
  const double cc = ball.x * ball.x + ball.y * ball.y + ball.z * ball.z - ball.r * ball.r;
  return {(v + 0.5 - cam.cy) / cam.fy, ball.x, ball.y, ball.z, ball.r, cc};
}

uint16_t Millimetres(double z) {
  return static_cast<uint16_t>(std::clamp(std::lround(z * 1000.0), 1L, 65535L));
}

uint32_t Pack(Bgr c) {
  return c.b | (uint32_t{c.g} << 8) | (uint32_t{c.r} << 16) | 0xFF000000u;
}

Bgr Shade(Bgr c, double f) {
  auto s = [f](uint8_t x) { return static_cast<uint8_t>(std::clamp(x * f, 0.0, 255.0)); };
  return {s(c.b), s(c.g), s(c.r)};
}

void PutPixel(uint8_t* row, int32_t u, uint32_t px) {
  std::memcpy(row + 4 * u, &px, 4);
}

void FillPixels(uint8_t* row, int32_t u0, int32_t u1, uint32_t px) {
  if (u1 > u0) imaging::FillPixels32(row + 4 * u0, static_cast<size_t>(u1 - u0), px);
}

void FillSamples(uint16_t* row, int32_t u0, int32_t u1, uint16_t mm) {
  if (u1 > u0) imaging::FillSamples16(row + u0, static_cast<size_t>(u1 - u0), mm);
}

// Draw order: the farthest object first.
std::array<const Box*, 2> BoxesFarToNear(const Scene& s) {
  std::array<const Box*, 2> order{&s.boxes[0], &s.boxes[1]};
  if (order[0]->zFront < order[1]->zFront) std::swap(order[0], order[1]);
  return order;
}

}  // namespace

ScenePinhole PinholeFor(uint32_t width, uint32_t height) {
  // The renderer puts pixel u's centre at u + 0.5.
  const Camera cam = CameraFor(std::min(width, kMaxWidth), height);
  return {cam.fx, cam.fy, cam.cx - 0.5, cam.cy - 0.5};
}

SceneLayout LayoutAt(double seconds, bool staticScene) {
  const Scene s = SceneAt(seconds, staticScene);
  const Ball& b = s.ball;
  return {kCameraHeight, kBackWall, kSideWall, b.x,
          b.y,           b.z,       b.r,       {s.boxes[0].zFront, s.boxes[1].zFront}};
}

SceneMoment DeviceMoment(int32_t device, double seconds, bool staticScene) {
  if (device <= 0) return {seconds, staticScene};
  const double base = staticScene ? kStaticTime : std::fmod(seconds, 3600.0);
  return {base + kDeviceLagSeconds * device, false};
}

void RenderSceneDepth(double seconds, bool staticScene, uint32_t width, uint32_t height,
                      uint16_t* out, size_t pitchBytes, int32_t tiltRows) {
  if (out == nullptr || width == 0 || height == 0) return;
  width = std::min(width, kMaxWidth);
  const Camera cam = TiltedCamera(CameraFor(width, height), tiltRows);
  const Scene scene = SceneAt(seconds, staticScene);
  auto row = [&](int32_t v) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(out) + v * pitchBytes);
  };

  std::array<uint16_t, kMaxWidth> sideDepth;
  for (uint32_t u = 0; u < width; ++u) {
    const double dx = std::abs((u + 0.5 - cam.cx) / cam.fx);
    sideDepth[u] = dx > 0 ? Millimetres(kSideWall / dx) : 65535;
  }
  for (uint32_t v = 0; v < height; ++v) {
    const double rowZ = RowDistance(cam, v);
    int32_t left, right;
    SideWallSpans(cam, width, rowZ, &left, &right);
    uint16_t* r = row(v);
    std::copy(sideDepth.begin(), sideDepth.begin() + left, r);
    FillSamples(r, left, right, Millimetres(rowZ));
    std::copy(sideDepth.begin() + right, sideDepth.begin() + width, r + right);
  }

  for (const Box* box : BoxesFarToNear(scene)) {
    ForTopFace(cam, width, height, *box, [&](int32_t v, int32_t u0, int32_t u1, double z) {
      FillSamples(row(v), u0, u1, Millimetres(z));
    });
    const Rect f =
        Project(cam, width, height, box->x0, box->x1, box->yTop, kCameraHeight, box->zFront);
    for (int32_t v = f.v0; v < f.v1; ++v) FillSamples(row(v), f.u0, f.u1, Millimetres(box->zFront));
  }
  const Rect ballBox = BallBox(cam, width, height, scene.ball);
  BallColumns ballColumns;
  FillBallColumns(cam.cx, cam.fx, ballBox.u0, ballBox.u1, &ballColumns);
  for (int32_t v = ballBox.v0; v < ballBox.v1; ++v)
    BallDepthRow(BallRowAt(cam, scene.ball, v), ballColumns, row(v));

  // No reading from the glossy window pane.
  const uint16_t wallMm = Millimetres(kBackWall);
  const Rect pane =
      Project(cam, width, height, kWindowX0, kWindowX1, kWindowY0, kWindowY1, kBackWall);
  for (int32_t v = pane.v0; v < pane.v1 && pane.u1 > pane.u0; ++v)
    imaging::ReplaceSamples16(row(v) + pane.u0, static_cast<size_t>(pane.u1 - pane.u0), wallMm, 0);

  // Projector shadows left of each object: background the pattern cannot reach.
  auto shadow = [&](const Rect& r, double zObject) {
    const double reach = cam.fx * kProjectorBaseline;
    const int32_t uBegin = std::max(0, r.u0 - static_cast<int32_t>(std::ceil(reach / zObject)));
    const uint16_t objectMm = Millimetres(zObject);
    // The background behind a shadow is mostly one depth for many pixels (a wall, a floor
    // row), so the division is made once per run of equal depths.
    uint16_t widthMm = 0;
    double width = 0;
    for (int32_t v = r.v0; v < r.v1; ++v) {
      uint16_t* px = row(v);
      for (int32_t u = uBegin; u < r.u0; ++u) {
        if (px[u] <= objectMm + 50) continue;
        if (px[u] != widthMm) {
          widthMm = px[u];
          width = reach * (1.0 / zObject - 1000.0 / widthMm);
        }
        if (r.u0 - u <= width) px[u] = 0;
      }
    }
  };
  for (const Box* box : BoxesFarToNear(scene))
    shadow(Project(cam, width, height, box->x0, box->x1, box->yTop, kCameraHeight, box->zFront),
           box->zFront);
  const Ball& b = scene.ball;
  shadow(Project(cam, width, height, b.x - b.r, b.x + b.r, b.y - 0.7 * b.r, b.y + 0.7 * b.r, b.z),
         b.z - b.r);
}

void RenderSceneColourBgra(double seconds, bool staticScene, uint32_t width, uint32_t height,
                           uint8_t* out, size_t pitchBytes, int32_t tiltRows) {
  if (out == nullptr || width == 0 || height == 0) return;
  width = std::min(width, kMaxWidth);
  const Camera cam = TiltedCamera(CameraFor(width, height), tiltRows);
  const Scene scene = SceneAt(seconds, staticScene);
  auto row = [&](int32_t v) { return out + v * pitchBytes; };

  const Rect pane =
      Project(cam, width, height, kWindowX0, kWindowX1, kWindowY0, kWindowY1, kBackWall);
  for (uint32_t v = 0; v < height; ++v) {
    const double rowZ = RowDistance(cam, v);
    int32_t left, right;
    SideWallSpans(cam, width, rowZ, &left, &right);
    uint8_t* r = row(v);
    // Light falls from above: walls darken towards the floor.
    const double light = 1.05 - 0.2 * v / height;
    FillPixels(r, 0, left, Pack(Shade(kSideWallColour, light)));
    FillPixels(r, right, width, Pack(Shade(kSideWallColour, light)));
    if (rowZ < kBackWall) {
      // Floor tiles: a line row where the row spans a tile edge in depth, and a line pixel
      // where a column does in x.
      const double nextZ = RowDistance(cam, v + 1);
      const bool lineRow = std::floor(rowZ / kTileSize) != std::floor(nextZ / kTileSize);
      const double shade = 1.1 - 0.08 * rowZ;
      FillPixels(r, left, right, Pack(Shade(lineRow ? kFloorLineColour : kFloorColour, shade)));
      const uint32_t line = Pack(Shade(kFloorLineColour, shade));
      for (int k = -4; k <= 4; ++k) {
        const int32_t u = FirstPixel(cam.cx + cam.fx * k * kTileSize / rowZ, width);
        if (u >= left && u < right) PutPixel(r, u, line);
      }
    } else {
      FillPixels(r, left, right, Pack(Shade(kWallColour, light)));
      if (static_cast<int32_t>(v) >= pane.v0 && static_cast<int32_t>(v) < pane.v1)
        FillPixels(r, std::max(pane.u0, left), std::min(pane.u1, right), Pack(kWindowColour));
    }
  }

  for (const Box* box : BoxesFarToNear(scene)) {
    ForTopFace(cam, width, height, *box, [&](int32_t v, int32_t u0, int32_t u1, double) {
      FillPixels(row(v), u0, u1, Pack(box->top));
    });
    const Rect f =
        Project(cam, width, height, box->x0, box->x1, box->yTop, kCameraHeight, box->zFront);
    for (int32_t v = f.v0; v < f.v1; ++v) FillPixels(row(v), f.u0, f.u1, Pack(box->front));
  }
  // The ball is drawn last; it is the nearest object whenever it overlaps a box.
  const uint8_t ballColour[3] = {kBallColour.b, kBallColour.g, kBallColour.r};
  const Rect ballBox = BallBox(cam, width, height, scene.ball);
  BallColumns ballColumns;
  FillBallColumns(cam.cx, cam.fx, ballBox.u0, ballBox.u1, &ballColumns);
  for (int32_t v = ballBox.v0; v < ballBox.v1; ++v)
    BallColourRow(BallRowAt(cam, scene.ball, v), ballColumns, ballColour, row(v));
}

bool IrDotAt(uint32_t u, uint32_t v) {
  // An integer hash, so that the pattern is the same on every machine.
  uint32_t h = u * 0x9E3779B1u + v * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (h & 7u) == 0;
}

void ShadeSceneInfrared(const uint16_t* depth, size_t depthPitchBytes, const uint8_t* bgra,
                        size_t bgraPitchBytes, uint32_t width, uint32_t height, uint8_t* out,
                        size_t pitchBytes) {
  constexpr uint32_t kDotBrightness = 128;
  for (uint32_t v = 0; v < height; ++v) {
    const auto* d = reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(depth) +
                                                      v * depthPitchBytes);
    const uint8_t* c = bgra + v * bgraPitchBytes;
    uint8_t* o = out + v * pitchBytes;
    for (uint32_t u = 0; u < width; ++u) {
      const uint32_t luma = 29u * c[4 * u] + 150u * c[4 * u + 1] + 77u * c[4 * u + 2];
      uint32_t ir = luma / 512;
      if (d[u] != 0 && IrDotAt(u, v)) ir += kDotBrightness;
      o[u] = static_cast<uint8_t>(ir);
    }
  }
}

}  // namespace depthscope::vcam
