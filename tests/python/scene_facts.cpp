// What the Python tests hold the module to, as the C++ side knows it: vcam's static scene
// (vcam::LayoutAt, the planes and the ball the geometry test checks) and the calibrations the
// frame source reads at the viewer's sizes, as one JSON object on standard output.
// Run with the configuration store naming vcam (the tests' fixture sets it).
#include <cstdio>

#include "pipeline/frame_source.h"
#include "runtime/cam_labels.h"
#include "vcam/scene.h"

namespace {

using depthscope::DepthColourSource;
using depthscope::StreamCalibration;

void PrintCalibration(const char* name, const std::optional<StreamCalibration>& c) {
  if (!c) {
    std::printf("\"%s\": null", name);
    return;
  }
  std::printf(
      "\"%s\": {\"width\": %u, \"height\": %u, \"fx\": %.9g, \"fy\": %.9g, \"cx\": %.9g, "
      "\"cy\": %.9g, \"metres_per_unit\": %.9g, \"registered\": %s, \"translation\": [%.9g, "
      "%.9g, %.9g], \"rotation\": [",
      name, c->width, c->height, c->fx, c->fy, c->cx, c->cy, c->metresPerUnit,
      (c->flags & depthscope::kCalibrationRegistered) != 0 ? "true" : "false", c->translation[0],
      c->translation[1], c->translation[2]);
  for (int i = 0; i < 9; ++i) std::printf("%s%.9g", i == 0 ? "" : ", ", c->rotation[i]);
  std::printf("], \"distortion\": [");
  for (int i = 0; i < 5; ++i) std::printf("%s%.9g", i == 0 ? "" : ", ", c->distortion[i]);
  std::printf("]}");
}

}  // namespace

int main() {
  DepthColourSource source(
      nullptr, {depthscope::StreamSize{320, 240}, depthscope::StreamSize{640, 480}}, stderr);
  if (source.Setup()) return 1;
  const depthscope::vcam::SceneLayout room = depthscope::vcam::LayoutAt(0, true);
  std::printf(
      "{\"floor_y\": %.17g, \"back_wall_z\": %.17g, \"side_wall_x\": %.17g, \"ball\": [%.17g, "
      "%.17g, %.17g], \"ball_radius\": %.17g, \"box_front_z\": [%.17g, %.17g], ",
      room.floorY, room.backWallZ, room.sideWallX, room.ballX, room.ballY, room.ballZ,
      room.ballRadius, room.boxFrontZ[0], room.boxFrontZ[1]);
  PrintCalibration("depth_calibration", source.Calibration(DepthColourSource::Stream::kDepth));
  std::printf(", ");
  PrintCalibration("colour_calibration", source.Calibration(DepthColourSource::Stream::kColour));
  std::printf("}\n");
  return 0;
}
