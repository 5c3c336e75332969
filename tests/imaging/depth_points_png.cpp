// depth_points_png DEPTH.png FX FY CX CY UNITS_PER_METRE OUT: the points of a 16-bit depth PNG
// by imaging::DepthToPoints, written to OUT as float32 x, y, z triples (host order), for the
// comparison with Open3D (compare_open3d.py).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/depth_points.h"
#include "rgbd_files/png_io.h"

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: depth_points_png DEPTH.png FX FY CX CY UNITS_PER_METRE OUT\n");
    return 2;
  }
  using namespace depthscope;
  std::string error;
  rgbd::PngSize size;
  std::vector<uint8_t> pixels;
  if (!rgbd::ReadPngHeader(argv[1], rgbd::PngKind::kDepth16, &size, &error) ||
      !rgbd::DecodePng(argv[1], rgbd::PngKind::kDepth16, size, &pixels, &error)) {
    std::fprintf(stderr, "depth_points_png: %s\n", error.c_str());
    return 1;
  }
  imaging::PinholeLens lens;
  lens.width = size.width;
  lens.height = size.height;
  lens.fx = std::strtof(argv[2], nullptr);
  lens.fy = std::strtof(argv[3], nullptr);
  lens.cx = std::strtof(argv[4], nullptr);
  lens.cy = std::strtof(argv[5], nullptr);
  const float metresPerUnit = static_cast<float>(1.0 / std::strtod(argv[6], nullptr));
  const imaging::RayTable rays(lens);
  std::vector<float> points(3 * static_cast<size_t>(size.width) * size.height);
  const size_t count =
      imaging::DepthToPoints(rays, pixels.data(), 2 * size.width, metresPerUnit, points.data());
  std::FILE* out = std::fopen(argv[7], "wb");
  if (out == nullptr || std::fwrite(points.data(), sizeof(float), 3 * count, out) != 3 * count ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "depth_points_png: %s: cannot write\n", argv[7]);
    return 1;
  }
  return 0;
}
