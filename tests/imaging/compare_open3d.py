#!/usr/bin/python3
"""Our depth-to-points kernel against Open3D's create_from_depth_image on the shared RGB-D
sequences' depth PNGs: the same points, in the same order, within 1e-5 m, under the sequences'
default intrinsics and under another camera's.

compare_open3d.py TOOL DATA_ROOT WORK_DIR; exits 77 (skipped) without Open3D or the data,
unless CI=true."""
import os
import subprocess
import sys

SKIP = 77
TOLERANCE = 1e-5  # metres
UNITS_PER_METRE = 5000.0
# The sequences' documented default, and a calibration of another camera (off-centre).
INTRINSICS = [(525.0, 525.0, 319.5, 239.5), (517.3, 516.5, 318.6, 255.3)]


def skip(reason):
    if os.environ.get("CI") == "true":
        print("FAIL: " + reason, file=sys.stderr)
        sys.exit(1)
    print("skipped: " + reason)
    sys.exit(SKIP)


def depth_files(root):
    files = []
    for sequence in ("tum_fr1_desk", "tum_fr1_rpy"):
        folder = os.path.join(root, sequence, "depth")
        if os.path.isdir(folder):
            names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
            files += [os.path.join(folder, n) for n in names[:2]]
    return files


def main():
    tool, root, work = sys.argv[1:4]
    try:
        import numpy
        import open3d
    except ImportError as e:
        skip("Open3D is not installed (python3-open3d): %s" % e)
    files = depth_files(root)
    if not files:
        skip("no shared RGB-D sequence under " + root)
    os.makedirs(work, exist_ok=True)
    failed = False
    for path in files:
        depth = open3d.io.read_image(path)
        height, width = numpy.asarray(depth).shape
        for fx, fy, cx, cy in INTRINSICS:
            out = os.path.join(work, "points.bin")
            subprocess.run([tool, path, str(fx), str(fy), str(cx), str(cy),
                            str(UNITS_PER_METRE), out], check=True)
            ours = numpy.fromfile(out, dtype=numpy.float32).reshape(-1, 3).astype(numpy.float64)
            intrinsic = open3d.camera.PinholeCameraIntrinsic(width, height, fx, fy, cx, cy)
            cloud = open3d.geometry.PointCloud.create_from_depth_image(
                depth, intrinsic, depth_scale=UNITS_PER_METRE, depth_trunc=1e9)
            theirs = numpy.asarray(cloud.points)
            where = "%s with fx %g fy %g cx %g cy %g" % (os.path.basename(path), fx, fy, cx, cy)
            if ours.shape != theirs.shape:
                print("FAIL: %s: %d points, Open3D %d (holes kept or readings lost)"
                      % (where, len(ours), len(theirs)), file=sys.stderr)
                failed = True
                continue
            worst = numpy.abs(ours - theirs).max(axis=0)
            if worst.max() > TOLERANCE:
                i = int(numpy.abs(ours - theirs).max(axis=1).argmax())
                print("FAIL: %s: point %d is %s, Open3D %s (worst x %g y %g z %g m)"
                      % (where, i, ours[i], theirs[i], *worst), file=sys.stderr)
                failed = True
                continue
            print("%s: %d points, worst difference x %.2g y %.2g z %.2g m"
                  % (where, len(ours), *worst))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
