// The virtual camera's scene: a room with a few moving objects, seen by a depth sensor and a
// colour sensor that share one viewpoint and one field of view.
//
// A pure function of time, shared by every session in the process, so that the depth and
// colour streams of one moment show the same picture. With `staticScene` every call shows the
// same moment whatever `seconds` says, for pixel-exact tests. Both functions run on the
// caller's thread, keep no state and allocate nothing. Widths above 4096 are clipped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace depthscope::vcam {

// The pinhole both sensors render through at `width` x `height`: focal lengths and principal
// point in pixels, the first pixel's centre at (0, 0). No distortion.
struct ScenePinhole {
  double fx, fy, cx, cy;
};
ScenePinhole PinholeFor(uint32_t width, uint32_t height);

// Where the room's surfaces are, in metres in the camera's axes (x right, y down, z forward),
// for tests that reconstruct the scene from its depth.
struct SceneLayout {
  double floorY;     // the floor is the plane y = floorY
  double backWallZ;  // the back wall is the plane z = backWallZ
  double sideWallX;  // the side walls are the planes x = -sideWallX and x = +sideWallX
  double ballX, ballY, ballZ, ballRadius;
  double boxFrontZ[2];  // the boxes' front faces are planes z = boxFrontZ
};
SceneLayout LayoutAt(double seconds, bool staticScene);

// The moment device `device` of a session shows when the scene is at `seconds`: device 0 the
// scene's own moment (the static one with `staticScene`), each further device kDeviceLagSeconds
// later than the one before, so that cameras side by side show different pictures. A later
// device's moment is a plain time (staticScene false): a static scene stays still there too.
struct SceneMoment {
  double seconds;
  bool staticScene;
};
inline constexpr double kDeviceLagSeconds = 1.5;
SceneMoment DeviceMoment(int32_t device, double seconds, bool staticScene);

// Depth in millimetres, 0 = no reading. `tiltRows` moves the scene that many rows down (the
// camera turned up; vcam/sensor_controls.h), its principal point with it.
void RenderSceneDepth(double seconds, bool staticScene, uint32_t width, uint32_t height,
                      uint16_t* out, size_t pitchBytes, int32_t tiltRows = 0);
// Colour as BGRA bytes (blue in byte 0), alpha 255; `tiltRows` as for depth.
void RenderSceneColourBgra(double seconds, bool staticScene, uint32_t width, uint32_t height,
                           uint8_t* out, size_t pitchBytes, int32_t tiltRows = 0);

// The infrared picture of one moment from its depth and colour frames (of the same size): the
// scene's brightness at half strength, (29 B + 150 G + 77 R) / 512 rounded down, and the
// projector's dots (IrDotAt) 128 brighter wherever the depth has a reading, as the pattern
// comes back only from there.
void ShadeSceneInfrared(const uint16_t* depth, size_t depthPitchBytes, const uint8_t* bgra,
                        size_t bgraPitchBytes, uint32_t width, uint32_t height, uint8_t* out,
                        size_t pitchBytes);
// Whether the projector puts a dot on pixel (u, v): a fixed pseudo-random eighth of them.
bool IrDotAt(uint32_t u, uint32_t v);

}  // namespace depthscope::vcam
