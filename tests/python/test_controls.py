"""camera.controls on vcam: reading, setting, refusals (KeyError, ValueError naming the range),
and what each setting does to the frames that follow (vcam/sensor_controls.h)."""
import math

import numpy
import pytest

import depthscope

VCAM_CONTROLS = ["auto_exposure", "exposure", "gain", "auto_white_balance", "projector", "tilt",
                 "led"]


def test_the_controls_are_a_mapping_of_the_devices_own():
    with depthscope.Camera() as camera:
        controls = camera.controls
        assert list(controls) == VCAM_CONTROLS
        assert controls.keys() == VCAM_CONTROLS
        assert len(controls) == 7
        assert "tilt" in controls and "zoom" not in controls
        assert controls["exposure"] == 33 and isinstance(controls["exposure"], int)
        assert controls["projector"] == 1
        assert controls["tilt"] == 0.0 and isinstance(controls["tilt"], float)
        assert controls.range("exposure") == (1.0, 200.0)
        assert controls.range("tilt") == (-27.0, 27.0)
        assert controls.info("exposure") == {"kind": "integer", "minimum": 1.0, "maximum": 200.0,
                                             "step": 1.0, "default": 33.0, "unit": "ms"}
        assert controls.info("projector")["kind"] == "bool"


@pytest.mark.parametrize(
    "name, value, error, words",
    [
        pytest.param("zoom", 2, KeyError, 'unknown control "zoom"', id="unknown-name-set"),
        pytest.param("exposure", 500, ValueError, 'control "exposure" takes 1 to 200 ms, not 500',
                     id="above-range-set"),
        pytest.param("tilt", -30.5, ValueError,
                     'control "tilt" takes -27 to 27 degrees, not -30.5', id="below-range-set"),
        pytest.param("projector", 0.5, ValueError, 'control "projector" takes 0 to 1, not 0.5',
                     id="half-a-bool-set"),
        pytest.param("gain", "3", TypeError, 'control "gain" takes a number', id="text-taken"),
    ],
)
def test_a_refused_setting_says_why_and_changes_nothing(name, value, error, words):
    with depthscope.Camera() as camera:
        with pytest.raises(error, match=words.replace("(", r"\(").replace(")", r"\)")):
            camera.controls[name] = value
        assert [camera.controls[n] for n in VCAM_CONTROLS] == [0, 33, 0, 1, 1, 0.0, 1]


def test_reading_an_absent_control_is_a_key_error():
    with depthscope.Camera() as camera:
        with pytest.raises(KeyError, match="zoom"):
            camera.controls["zoom"]
        with pytest.raises(KeyError):
            camera.controls.range("zoom")


def test_a_recording_has_no_controls(tmp_path):
    folder = tmp_path / "rec"
    with depthscope.Camera() as camera, depthscope.Recorder(str(folder)) as recorder:
        recorder.write(next(camera))
    with depthscope.open_recording(str(folder)) as played:
        assert list(played.controls) == []
        with pytest.raises(KeyError, match='the device has no control "exposure"'):
            played.controls["exposure"] = 20


def next_frame(camera):
    """The first frame sure to show the settings made before the call: the next frame's read is
    under way already (unpaced, vcam renders it at once), so the one after it."""
    next(camera)
    return next(camera)


def test_exposure_and_gain_scale_the_colour():
    with depthscope.Camera(depth=None) as camera:
        neutral = next_frame(camera).colour.astype(int)
        camera.controls["exposure"] = 22
        camera.controls["gain"] = 8  # 22 / 33 x (16 + 8) / 16 = 1
        assert numpy.array_equal(next_frame(camera).colour, neutral), "a factor of 1 changed it"
        camera.controls["exposure"] = 66
        camera.controls["gain"] = 0
        doubled = next_frame(camera).colour.astype(int)
    # A floor pixel among its like (a flat span, so that YUV 4:2:2 keeps it): twice as bright,
    # up to 255, as far as the YUV round trip lets it be exact.
    y, x = 470, 330
    expected = numpy.minimum(255, 2 * neutral[y, x])
    assert numpy.all(numpy.abs(doubled[y, x] - expected) <= 6), (neutral[y, x], doubled[y, x])


def test_projector_off_leaves_depth_without_readings():
    with depthscope.Camera(colour=None) as camera:
        assert next_frame(camera).depth[120, 120] == 3500
        camera.controls["projector"] = False
        assert camera.controls["projector"] == 0
        assert not next_frame(camera).depth.any(), "readings with the projector off"
        camera.controls["projector"] = True
        assert next_frame(camera).depth[120, 120] == 3500


@pytest.mark.parametrize("degrees", [5.0, -12.5])
def test_tilt_moves_the_floor_by_the_rows_the_pinhole_gives(degrees):
    with depthscope.Camera(colour=None) as camera:
        fy = camera.depth_calibration.fy
        rows = round(fy * math.tan(math.radians(degrees)))
        level = next_frame(camera).depth
        camera.controls["tilt"] = degrees
        tilted = next_frame(camera).depth
    assert rows != 0
    if rows > 0:
        assert numpy.array_equal(tilted[rows:], level[:-rows])
    else:
        assert numpy.array_equal(tilted[:rows], level[-rows:])

    def floor_line(depth):
        centre = depth[:, depth.shape[1] // 2]
        return int(numpy.argmax((centre > 0) & (centre < 3500)))

    if floor_line(level) + rows < level.shape[0]:
        assert floor_line(tilted) == floor_line(level) + rows
