#!/usr/bin/python3
"""Open3D's side of the points benchmark (depth_points_bench.cpp): create_from_depth_image on
the same 640x480 depth PNG with the same intrinsics and scale, the best of a few repetitions.

open3d_points.py [DEPTH.png]"""
import os
import sys
import time

import open3d

HERE = os.path.dirname(os.path.abspath(__file__))
PNG = os.path.join(HERE, "..", "..", "..", "shared", "data", "rgbd", "tum_fr1_desk", "depth",
                   "1305031453.374112.png")


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else PNG
    depth = open3d.io.read_image(path)
    intrinsic = open3d.camera.PinholeCameraIntrinsic(640, 480, 525.0, 525.0, 319.5, 239.5)
    times = []
    for _ in range(50):
        start = time.perf_counter()
        cloud = open3d.geometry.PointCloud.create_from_depth_image(
            depth, intrinsic, depth_scale=5000.0, depth_trunc=1e9)
        times.append(time.perf_counter() - start)
    print("open3d create_from_depth_image: %d points, best %.0f us, median %.0f us"
          % (len(cloud.points), min(times) * 1e6, sorted(times)[len(times) // 2] * 1e6))


if __name__ == "__main__":
    main()
