"""depthscope.Camera on vcam: shapes, dtypes, values, frames that outlive later ones, and the
release of everything on leaving `with`."""
import threading
import time

import numpy
import pytest

import depthscope

# vcam's static scene at the viewer's console sample (row 120, column 120 of 320x240 depth):
# the back wall, 3.5 m away, in millimetres.
STATIC_CONSOLE_SAMPLE = 3500


@pytest.mark.parametrize(
    "depth, colour",
    [
        pytest.param((320, 240), (640, 480), id="viewer-sizes-swapped-width-height"),
        pytest.param((640, 480), (320, 240), id="other-profiles-not-the-first-found"),
        pytest.param((320, 240), None, id="depth-only-colour-left-unopened"),
        pytest.param(None, (640, 480), id="colour-only-depth-left-unopened"),
    ],
)
def test_frames_have_the_requested_shapes_and_dtypes(depth, colour):
    with depthscope.Camera(depth=depth, colour=colour) as camera:
        frame = next(camera)
    if depth is None:
        assert frame.depth is None
    else:
        assert frame.depth.dtype == numpy.uint16
        assert frame.depth.shape == (depth[1], depth[0])
        assert frame.depth.flags.c_contiguous
    if colour is None:
        assert frame.colour is None
    else:
        assert frame.colour.dtype == numpy.uint8
        assert frame.colour.shape == (colour[1], colour[0], 3)


def test_depth_sample_is_the_viewers_console_sample():
    with depthscope.Camera() as camera:
        frame = next(camera)
    assert int(frame.depth[120, 120]) == STATIC_CONSOLE_SAMPLE


def test_colour_is_rgb_not_bgr():
    # vcam's static scene has a warm (red above blue) back wall; a swapped order shows blue.
    with depthscope.Camera(depth=None) as camera:
        frame = next(camera)
    red, green, blue = (int(v) for v in frame.colour[100, 100])
    assert red > blue


def test_frames_stay_valid_and_unchanged_after_later_frames(monkeypatch):
    monkeypatch.setenv("VCAM_SCENE", "moving")  # every frame differs
    with depthscope.Camera() as camera:
        first = next(camera)
        depth_copy = first.depth.copy()
        colour_copy = first.colour.copy()
        later = [next(camera) for _ in range(5)]
    del later
    # The buffers belong to the frame, not to the pipeline: closing changes nothing either.
    numpy.testing.assert_array_equal(first.depth, depth_copy)
    numpy.testing.assert_array_equal(first.colour, colour_copy)


def test_an_array_keeps_its_buffer_after_its_frame_is_gone():
    with depthscope.Camera() as camera:
        depth = next(camera).depth
    assert int(depth[120, 120]) == STATIC_CONSOLE_SAMPLE


def test_stamps_and_index_advance():
    with depthscope.Camera() as camera:
        frames = [next(camera) for _ in range(3)]
    assert [f.index for f in frames] == [0, 1, 2]
    now = time.time()
    for earlier, later in zip(frames, frames[1:]):
        assert earlier.depth_time <= later.depth_time <= now
        assert earlier.colour_time <= later.colour_time
    # vcam stamps its frames by date, when each was due.
    assert {(f.depth_clock, f.colour_clock) for f in frames} == {("wall", "wall")}


def test_with_releases_every_runtime_object(live_objects):
    with depthscope.Camera() as camera:
        next(camera)
        assert live_objects() > 0  # the count is that of the runtime the camera uses
    assert live_objects() == 0


def test_close_twice_and_iteration_after_close_ends(live_objects):
    camera = depthscope.Camera()
    camera.close()
    camera.close()
    assert live_objects() == 0
    with pytest.raises(StopIteration):
        next(camera)


def test_waiting_for_a_frame_releases_the_gil(monkeypatch):
    # At 2 fps a frame takes 0.5 s: another Python thread must run meanwhile.
    monkeypatch.setenv("VCAM_FPS", "2")
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.01)

    with depthscope.Camera(colour=None) as camera:
        next(camera)
        thread = threading.Thread(target=tick)
        thread.start()
        next(camera)
        stop.set()
        thread.join()
    assert len(ticks) >= 10


def test_device_lost_yields_no_frame_and_raises_nothing(monkeypatch):
    # Depth reads 1 to 3 report the device lost; from read 4 on it is back.
    monkeypatch.setenv("VCAM_FAULTS", "depth:lost@1+3reads")
    with depthscope.Camera(colour=None) as camera:
        assert camera.read() is not None
        assert not camera.device_lost
        assert camera.read() is None
        assert camera.device_lost
        frame = next(camera)  # waits through the loss
        assert frame.index == 1
        assert not camera.device_lost
