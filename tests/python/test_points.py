"""Points in metres: the streams' calibrations as the module gives them, Frame.points and
back_project, and the viewer's --save-ply file, read back by Open3D: on vcam's static scene the
points lie on the walls, the floor and the ball the scene defines (the scene's numbers and the
C++ side's calibrations come from the scene_facts helper)."""
import json
import os
import subprocess

import numpy
import pytest

import depthscope
from conftest import shared_sequence

TOLERANCE = 0.01  # metres


@pytest.fixture
def facts():
    helper = os.environ.get("DEPTHSCOPE_TEST_SCENE_FACTS")
    if not helper:
        pytest.fail("DEPTHSCOPE_TEST_SCENE_FACTS names no scene_facts helper (run through ctest)")
    return json.loads(subprocess.run([helper], check=True, capture_output=True, text=True).stdout)


def saved_ply(tmp_path, *arguments):
    """The viewer's --save-ply file of one frame of vcam's static scene, without a window."""
    viewer = os.environ.get("DEPTHSCOPE_TEST_VIEWER")
    if not viewer:
        pytest.fail("DEPTHSCOPE_TEST_VIEWER names no depthscope binary (run through ctest)")
    path = tmp_path / "cloud.ply"
    run = subprocess.run([viewer, "--no-window", "--frames", "1", "--save-ply", str(path),
                          *arguments], capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stderr == ""
    return path


def read_ply(path):
    """Our own reading of the binary PLY: the header's lines and the vertices."""
    data = path.read_bytes()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").splitlines()
    count = int(next(line for line in header if line.startswith("element vertex")).split()[2])
    coloured = "property uchar red" in header
    vertex = numpy.dtype([("xyz", "<f4", 3)] + ([("rgb", "u1", 3)] if coloured else []))
    vertices = numpy.frombuffer(data, dtype=vertex, count=count, offset=end)
    assert len(data) == end + count * vertex.itemsize, "bytes after the vertices"
    return header, vertices["xyz"], vertices["rgb"] if coloured else None


def check_scene(points, room):
    """The back wall spans the room, the floor and the ball lie where the scene puts them."""
    x, y, z = points[:, 0], points[:, 1], points[:, 2]
    wall = numpy.abs(z - room["back_wall_z"]) < 0.0005
    assert wall.sum() > 100, "no back wall"
    assert x[wall].min() == pytest.approx(-room["side_wall_x"], abs=TOLERANCE), "wall's left"
    assert x[wall].max() == pytest.approx(room["side_wall_x"], abs=TOLERANCE), "wall's right"
    assert y[wall].max() == pytest.approx(room["floor_y"], abs=TOLERANCE), "wall's foot"
    box = numpy.zeros_like(wall)
    for front in room["box_front_z"]:
        box |= numpy.abs(z - front) < 0.0005
    floor = ((y >= room["floor_y"] - 0.1) & ~box & ~wall
             & (numpy.abs(numpy.abs(x) - room["side_wall_x"]) >= 0.05))
    assert floor.sum() > 100, "no floor"
    assert numpy.abs(y[floor] - room["floor_y"]).max() < TOLERANCE, "floor points off the floor"
    distance = numpy.linalg.norm(points - numpy.array(room["ball"]), axis=1)
    ball = distance <= room["ball_radius"] + 0.05
    assert ball.sum() > 500, "the ball is elsewhere"
    assert numpy.abs(distance[ball] - room["ball_radius"]).max() < TOLERANCE, "off the ball"


def test_calibrations_are_the_frame_sources(facts):
    with depthscope.Camera() as camera:
        for name in ("depth_calibration", "colour_calibration"):
            given, want = getattr(camera, name), facts[name]
            assert given is not None, f"{name} lost"
            for key in ("width", "height", "fx", "fy", "cx", "cy", "metres_per_unit",
                        "registered"):
                assert getattr(given, key) == pytest.approx(want[key], rel=1e-7), f"{name}.{key}"
            assert list(numpy.ravel(given.rotation)) == pytest.approx(want["rotation"])
            assert list(given.translation) == pytest.approx(want["translation"])
            assert list(given.distortion) == pytest.approx(want["distortion"])
            assert given.distortion_model == "none"
            assert given.source == "exact"
        assert camera.depth_calibration.fx == pytest.approx(160 / numpy.tan(numpy.pi / 6))


def test_a_stream_not_read_has_no_calibration():
    with depthscope.Camera(colour=None) as camera:
        assert camera.colour_calibration is None
        assert camera.depth_calibration is not None


def test_frame_points_lie_on_the_scene_and_back_project_gives_the_same(facts):
    with depthscope.Camera() as camera:
        frame = next(camera)
        points = frame.points()
        assert points.dtype == numpy.float32 and points.shape[1] == 3
        assert points.shape[0] == numpy.count_nonzero(frame.depth), "a point per nonzero sample"
        check_scene(points, facts)
        again = depthscope.back_project(frame.depth, camera.depth_calibration)
        assert numpy.array_equal(again, points)
        colours = frame.point_colours()
        assert colours.dtype == numpy.uint8 and colours.shape == points.shape


def test_full_size_points_lie_on_the_scene_and_the_ball_is_green(facts):
    with depthscope.Camera(depth=(640, 480)) as camera:
        frame = next(camera)
        points, colours = frame.points(), frame.point_colours()
        check_scene(points, facts)
        distance = numpy.linalg.norm(points - numpy.array(facts["ball"]), axis=1)
        ball = colours[distance < facts["ball_radius"] + 0.005].astype(int)
        assert len(ball) > 1000
        assert (ball[:, 1] > ball[:, 0]).all() and (ball[:, 1] > ball[:, 2]).all(), "ball not green"


BACK_PROJECT_CASES = [
    pytest.param({"fx": 2.0, "cx": 1.5}, None, [-0.75, -0.25, 1.0], id="the calibration's unit"),
    pytest.param({"fx": 2.0, "cx": 1.5}, 0.002, [-1.5, -0.5, 2.0], id="a given unit wins"),
    pytest.param({"fx": 4.0, "cx": 3.0, "width": 8, "height": 4}, None, [-0.75, -0.25, 1.0],
                 id="a calibration of another size is scaled"),
]


@pytest.mark.parametrize("lens, unit, first", BACK_PROJECT_CASES)
def test_back_project_of_any_depth_array(lens, unit, first):
    depth = numpy.array([[1000, 0, 2000, 1500], [500, 600, 700, 800]], dtype=numpy.uint16)
    fx, cx = lens["fx"], lens["cx"]
    calibration = depthscope.Calibration(lens.get("width", 4), lens.get("height", 2), fx, fx, cx,
                                         cx / 3, metres_per_unit=0.001)
    points = depthscope.back_project(depth, calibration, metres_per_unit=unit)
    assert points.shape == (7, 3), "the missing sample kept"
    assert list(points[0]) == pytest.approx(first)


@pytest.mark.parametrize("depth, calibration, message", [
    pytest.param(numpy.zeros((2, 2, 2), numpy.uint16), depthscope.Calibration(2, 2, 1, 1, 0, 0, metres_per_unit=1),
                 "2D", id="not a picture"),
    pytest.param(numpy.zeros((2, 2), numpy.uint16), depthscope.Calibration(2, 2, 1, 1, 0, 0),
                 "metres_per_unit", id="no unit"),
    pytest.param(numpy.zeros((2, 2), numpy.uint16), depthscope.Calibration(2, 2, 0, 1, 0, 0, metres_per_unit=1),
                 "focal length", id="no focal length"),
])
def test_back_project_refuses_what_it_cannot_use(depth, calibration, message):
    with pytest.raises(ValueError, match=message):
        depthscope.back_project(depth, calibration)


def test_a_recordings_calibration_is_the_sequences_default():
    folder = shared_sequence("tum_fr1_rpy")
    with depthscope.open_recording(str(folder), realtime=False) as recording:
        depth = recording.depth_calibration
        assert (depth.width, depth.height) == (640, 480)
        assert (depth.fx, depth.fy, depth.cx, depth.cy) == (525, 525, 319.5, 239.5)
        assert depth.registered and depth.source == "dataset_default"
        assert depth.metres_per_unit == pytest.approx(1 / 5000)
        frame = next(recording)
        assert numpy.array_equal(frame.points(), depthscope.back_project(frame.depth, depth))
        assert frame.point_colours().shape == frame.points().shape


def test_save_ply_puts_the_scene_in_place_and_open3d_reads_the_same(tmp_path, facts):
    path = saved_ply(tmp_path)
    header, points, colours = read_ply(path)
    assert header[:2] == ["ply", "format binary_little_endian 1.0"]
    assert colours is not None, "vcam's registered colour lost"
    check_scene(points, facts)
    with depthscope.Camera() as camera:
        frame = next(camera)
        assert numpy.array_equal(points, frame.points()), "not the module's points"
        assert numpy.array_equal(colours, frame.point_colours()), "not the module's colours"
    open3d = pytest.importorskip("open3d")
    cloud = open3d.io.read_point_cloud(str(path), format="ply")
    assert numpy.array_equal(numpy.asarray(cloud.points), points.astype(numpy.float64))
    assert numpy.array_equal(numpy.rint(numpy.asarray(cloud.colors) * 255).astype(numpy.uint8),
                             colours)
