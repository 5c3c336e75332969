"""Several depthscope.Camera objects open at once, each on its own device: both deliver their
own frames, in any order of reading, and everything is released once both are closed.

The OpenNI2 case needs the dispatching core and the OpenNI2 test driver's library folder at the
start of the process (LD_LIBRARY_PATH): its ctest entry gives DEPTHSCOPE_TEST_DISPATCHER; the
suite's own run skips it."""
import ctypes
import os
import pathlib

import numpy
import pytest

import depthscope
from conftest import write_store


def test_two_vcam_devices_deliver_their_own_frames_at_once(live_objects, monkeypatch):
    monkeypatch.setenv("VCAM_DEVICES", "2")
    with depthscope.Camera(device=0) as first, depthscope.Camera(device=1) as second:
        # Interleaved, and one read twice in a row: neither waits for the other.
        frames = [next(first), next(second), next(second), next(first)]
        assert all(f.depth is not None and f.colour is not None for f in frames)
        assert numpy.array_equal(frames[0].depth, frames[3].depth), "device 0 is not still"
        assert numpy.array_equal(frames[1].depth, frames[2].depth), "device 1 is not still"
        assert not numpy.array_equal(frames[0].colour, frames[1].colour), (
            "the second camera shows the first one's frames")
    assert live_objects() == 0


def test_the_second_camera_closed_first_leaves_the_first_running(live_objects, monkeypatch):
    monkeypatch.setenv("VCAM_DEVICES", "2")
    first = depthscope.Camera(device=0)
    second = depthscope.Camera(device="camera 2")
    next(second)
    second.close()
    assert next(first).depth.shape == (240, 320)
    first.close()
    assert live_objects() == 0


def test_vcam_beside_the_openni2_test_device(tmp_path, monkeypatch):
    dispatcher = os.environ.get("DEPTHSCOPE_TEST_DISPATCHER")
    if not dispatcher:
        pytest.skip("run by the openni2 ctest entry (DEPTHSCOPE_TEST_DISPATCHER)")
    monkeypatch.setenv("DEPTHSCOPE_REGISTRY", str(write_store(tmp_path / "dispatch.reg", dispatcher)))
    monkeypatch.setenv("DEPTHSCOPE_ONI_TEST_COUNTING", "1")
    backends = pathlib.Path(dispatcher).parent / "backends"
    counts = {
        "dispatch": ctypes.CDLL(dispatcher).dispatch_LiveObjectCount,
        "vcam": ctypes.CDLL(str(backends / "90-vcam.so")).vcam_LiveObjectCount,
        "openni2": ctypes.CDLL(str(backends / "10-openni2.so")).openni2_LiveObjectCount,
    }
    for count in counts.values():
        count.restype = ctypes.c_int64
    with depthscope.Camera(device="test camera") as oni, \
            depthscope.Camera(device="virtual camera") as vcam:
        # The test driver counts its frames at the console sample; vcam shows its back wall.
        samples = [next(oni).depth[120, 120] for _ in range(3)]
        assert samples == sorted(samples) and len(set(samples)) == 3, samples
        assert next(vcam).depth[120, 120] == 3500
        assert next(oni).depth[120, 120] > samples[-1]
    assert {name: count() for name, count in counts.items()} == {
        "dispatch": 0, "vcam": 0, "openni2": 0}
