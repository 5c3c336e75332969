"""Camera(aligned_depth=True), the viewer's --aligned-depth: the depth stream's device is asked to
lay depth on the colour picture's pixels, depth_calibration (and frame.points()) is then the
colour camera's lens at the depth size, flagged registered; refused as the viewer refuses.

On vcam (registered already) in the module's suite; on the OpenNI2 test driver through the real
libOpenNI2 where the python_aligned_depth_openni2 entry sets DEPTHSCOPE_TEST_OPENNI2_CORE and
LD_LIBRARY_PATH (OpenNI2 finds its drivers beside the library it loads)."""
import os

import numpy
import pytest

import depthscope
from conftest import write_store


@pytest.mark.parametrize("arguments, other", [
    ({"depth": None}, "depth=None"),
    ({"colour": None}, "colour=None"),
    ({"ir": True}, "ir=True"),
], ids=["without_depth", "without_colour", "beside_infrared"])
def test_refused_beside_what_the_viewer_refuses_it_with(arguments, other, live_objects):
    with pytest.raises(ValueError) as refused:
        depthscope.Camera(aligned_depth=True, **arguments)
    assert str(refused.value) == (
        f"aligned_depth lays depth on the colour picture: it cannot be combined with {other}")
    assert live_objects() == 0, "refused before anything opened"


def test_vcam_depth_registered_already_is_taken_as_it_is():
    with depthscope.Camera(aligned_depth=True) as camera:
        frame = next(camera)
        plain = depthscope.Camera()
        try:
            assert next(plain).depth.tolist() == frame.depth.tolist(), "the same depth"
            assert repr(plain.depth_calibration) == repr(camera.depth_calibration)
        finally:
            plain.close()
        assert camera.depth_calibration.registered


def colour_lens_at(colour, width, height):
    """The colour calibration at the depth size, as a hand-made Calibration."""
    sx, sy = width / colour.width, height / colour.height
    return depthscope.Calibration(width, height, colour.fx * sx, colour.fy * sy, colour.cx * sx,
                                  colour.cy * sy, colour.distortion, 0.001)


openni2 = pytest.mark.skipif(not os.environ.get("DEPTHSCOPE_TEST_OPENNI2_CORE"),
                             reason="the OpenNI2 entry (python_aligned_depth_openni2) runs these")


@pytest.fixture
def openni2_registered(tmp_path, monkeypatch):
    core = os.environ["DEPTHSCOPE_TEST_OPENNI2_CORE"]
    monkeypatch.setenv("DEPTHSCOPE_REGISTRY", str(write_store(tmp_path / "openni2.reg", core)))
    monkeypatch.delenv("DEPTHSCOPE_ONI_TEST_NO_REGISTRATION", raising=False)


@openni2
def test_openni2_depth_takes_the_colour_lens_registered_and_points_follow_it(openni2_registered):
    with depthscope.Camera() as plain:
        assert not plain.depth_calibration.registered, "the driver's depth is its own at first"
    with depthscope.Camera(aligned_depth=True) as camera:
        depth = camera.depth_calibration
        colour = camera.colour_calibration
        assert depth.registered
        assert (depth.width, depth.height) == (320, 240)
        assert depth.fx == pytest.approx(colour.fx / 2)
        assert depth.cx == pytest.approx(colour.cx / 2)
        assert depth.metres_per_unit == pytest.approx(0.001)
        frame = next(camera)
        assert frame.depth.shape == (240, 320)
        expected = depthscope.back_project(frame.depth, colour_lens_at(colour, 320, 240))
        numpy.testing.assert_allclose(frame.points(), expected, rtol=0, atol=1e-6)


@openni2
def test_openni2_device_that_cannot_register_is_refused_in_one_line(openni2_registered,
                                                                     monkeypatch):
    monkeypatch.setenv("DEPTHSCOPE_ONI_TEST_NO_REGISTRATION", "1")
    with pytest.raises(depthscope.Error) as refused:
        depthscope.Camera(aligned_depth=True)
    assert str(refused.value) == ("depthscope: aligned_depth=True: depthscope test camera cannot "
                                  "lay its depth on the colour picture's pixels")
    assert refused.value.status == -1
    # Nothing left behind: the camera opens again as asked.
    monkeypatch.delenv("DEPTHSCOPE_ONI_TEST_NO_REGISTRATION")
    with depthscope.Camera(aligned_depth=True) as camera:
        assert camera.depth_calibration.registered
