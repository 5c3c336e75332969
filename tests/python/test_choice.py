"""Camera(device=..., depth=..., colour=...): which device and modes a script chooses, and the
one line (or Python error) that refuses a choice."""
import pytest

import depthscope

VCAM = "depthscope virtual camera"


@pytest.mark.parametrize(
    "kwargs, depth_shape, colour_shape",
    [
        pytest.param({"device": 0, "depth": (640, 480), "colour": None}, (480, 640), None,
                     id="index-with-full-depth-and-no-colour-is-not-read-as-asked"),
        pytest.param({"device": "virtual"}, (240, 320), (480, 640, 3),
                     id="text-of-the-name-finds-no-device"),
        pytest.param({"device": VCAM, "depth": None, "colour": (320, 240)}, None, (240, 320, 3),
                     id="a-colour-only-camera-needs-depth"),
        pytest.param({"depth": (640, 480, 30), "colour": (1280, 720, 30.0)}, (480, 640),
                     (720, 1280, 3), id="a-rate-the-device-offers-is-refused"),
        pytest.param({"device": 0, "depth": [640, 480]}, (480, 640), (480, 640, 3),
                     id="a-list-is-not-taken-as-a-mode"),
    ],
)
def test_accepted_choices_read_what_they_ask(live_objects, monkeypatch, kwargs, depth_shape,
                                             colour_shape):
    monkeypatch.delenv("VCAM_FPS")  # the profiles' frame rate reads it
    with depthscope.Camera(**kwargs) as camera:
        frame = next(camera)
        assert (None if frame.depth is None else frame.depth.shape) == depth_shape
        assert (None if frame.colour is None else frame.colour.shape) == colour_shape
    assert live_objects() == 0


def test_the_second_device_is_chosen_by_its_index_and_name(live_objects, monkeypatch):
    monkeypatch.setenv("VCAM_DEVICES", "2")
    for device in (1, "camera 2"):
        with depthscope.Camera(device=device, depth=(640, 480)) as camera:
            assert next(camera).depth.shape == (480, 640)
    with pytest.raises(depthscope.Error) as raised:
        depthscope.Camera(device=2)
    assert str(raised.value) == (
        f"depthscope: there is no device 2; the devices: 0 {VCAM}, 1 {VCAM} 2")
    assert live_objects() == 0


VCAM_OFFERS = ("depth 320x240 at 30 fps, 640x480 at 30 fps and colour 640x480 at 30 fps, "
               "1280x720 at 30 fps, 320x240 at 30 fps")


@pytest.mark.parametrize(
    "kwargs, error, message",
    [
        pytest.param({"device": 1}, depthscope.Error,
                     f"depthscope: there is no device 1; the devices: 0 {VCAM}",
                     id="an-index-past-the-devices-takes-one"),
        pytest.param({"device": "Kinect"}, depthscope.Error,
                     f"depthscope: no device has 'Kinect' in its name; the devices: 0 {VCAM}",
                     id="text-no-name-holds-takes-a-device"),
        pytest.param({"device": 0, "depth": (1024, 768)}, depthscope.Error,
                     f"depthscope: device 0 ({VCAM}) offers no depth 1024x768; it offers "
                     f"{VCAM_OFFERS}",
                     id="a-size-the-device-lacks-is-opened-anyway"),
        pytest.param({"device": 0, "depth": None, "colour": (640, 480, 60)}, depthscope.Error,
                     f"depthscope: device 0 ({VCAM}) offers no colour 640x480 at 60 fps; it "
                     f"offers {VCAM_OFFERS}",
                     id="a-rate-the-device-lacks-is-taken-at-another"),
        pytest.param({"depth": (640, 480, 60)}, depthscope.Error,
                     "depthscope: no device offers a depth stream (format 0x20000) of 640x480 "
                     "at 60 fps",
                     id="without-a-device-the-rate-is-left-out-of-the-line"),
        pytest.param({"device": -1}, ValueError, "device index must be 0 or more, not -1",
                     id="a-negative-index-counts-from-the-end"),
        pytest.param({"device": ""}, ValueError,
                     "device takes None, an index or text of a device's name, not ''",
                     id="empty-text-matches-every-device"),
        pytest.param({"device": True}, TypeError,
                     "device takes None, an index or text of a device's name, not <class 'bool'>",
                     id="a-bool-is-taken-as-index-1"),
        pytest.param({"device": 1.5}, TypeError,
                     "device takes None, an index or text of a device's name, not <class 'float'>",
                     id="a-float-is-cut-to-an-index"),
        pytest.param({"depth": (640,)}, ValueError,
                     "depth takes None, (width, height) or (width, height, fps)",
                     id="a-mode-without-a-height"),
        pytest.param({"colour": (640, 480, 30, 1)}, ValueError,
                     "colour takes None, (width, height) or (width, height, fps)",
                     id="a-fourth-number-is-dropped"),
        pytest.param({"depth": "640x480"}, TypeError,
                     "depth takes None, (width, height) or (width, height, fps), not "
                     "<class 'str'>",
                     id="the-viewers-text-form-is-parsed-by-chance"),
        pytest.param({"depth": (640.0, 480)}, TypeError,
                     "depth: width and height are whole numbers", id="a-float-width-is-cut"),
        pytest.param({"depth": (0, 480)}, ValueError,
                     "depth needs a positive (width, height), at most 8192",
                     id="a-zero-width-is-taken"),
        pytest.param({"depth": (640, 480, 0)}, ValueError,
                     "depth needs a positive fps, at most 1000", id="a-zero-rate-is-any-rate"),
        pytest.param({"depth": (640, 480, "30")}, TypeError, "depth: fps is a number",
                     id="a-text-rate-is-parsed"),
        pytest.param({"depth": None, "colour": None}, ValueError, "ask for depth, colour or both",
                     id="nothing-asked-opens-nothing"),
    ],
)
def test_refused_choices_say_why(live_objects, monkeypatch, kwargs, error, message):
    monkeypatch.delenv("VCAM_FPS")
    with pytest.raises(error) as raised:
        depthscope.Camera(**kwargs)
    assert str(raised.value) == message
    if error is depthscope.Error:
        assert raised.value.status == -2
    assert live_objects() == 0
