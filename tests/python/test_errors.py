"""Failures raise depthscope.Error with the viewer's diagnostics and the runtime's status."""
import pytest

import depthscope
from conftest import write_store


def test_error_is_a_runtime_error():
    assert issubclass(depthscope.Error, RuntimeError)


@pytest.mark.parametrize(
    "store_core, expected",
    [
        pytest.param(None, "no camera runtime is registered", id="no-store-file-at-all"),
        pytest.param("/nonexistent/libcore.so", "/nonexistent/libcore.so",
                     id="store-names-a-library-that-is-not-there"),
    ],
)
def test_no_runtime_raises_the_viewers_line(tmp_path, monkeypatch, store_core, expected):
    store = tmp_path / "none.reg"
    if store_core is not None:
        write_store(store, store_core)
    monkeypatch.setenv("DEPTHSCOPE_REGISTRY", str(store))
    with pytest.raises(depthscope.Error) as raised:
        depthscope.Camera()
    message = str(raised.value)
    assert message.startswith("depthscope: cannot open the depth stream: ")
    assert "\ndepthscope: cannot open the colour stream: " in message
    assert expected in message
    assert raised.value.status == -1
    with pytest.raises(depthscope.Error) as listing:
        depthscope.list_devices()
    assert str(listing.value).startswith("depthscope: cannot list the devices: ")


def test_a_size_no_device_offers_raises_the_viewers_line(live_objects):
    with pytest.raises(depthscope.Error) as raised:
        depthscope.Camera(depth=(321, 240))
    assert str(raised.value) == (
        "depthscope: no device offers a depth stream (format 0x20000) of 321x240")
    assert raised.value.status == -2
    assert live_objects() == 0


@pytest.mark.parametrize(
    "make, problem",
    [
        pytest.param(lambda tmp: tmp / "missing", "", id="path-that-does-not-exist"),
        pytest.param(lambda tmp: tmp, "", id="empty-folder-no-recording"),
        pytest.param(lambda tmp: (tmp / "x.txt").write_text("x") and tmp / "x.txt", "",
                     id="a-file-that-is-no-recording"),
    ],
)
def test_bad_recording_paths_raise_the_viewers_line(tmp_path, make, problem):
    path = make(tmp_path)
    with pytest.raises(depthscope.Error) as raised:
        depthscope.open_recording(str(path))
    assert str(raised.value).startswith(f"depthscope: cannot play back {path}: ")
    assert raised.value.status == -1


def test_recording_into_a_recording_is_refused(tmp_path):
    target = tmp_path / "rec"
    target.mkdir()
    (target / "depth.txt").write_text("# depth\n")
    with pytest.raises(depthscope.Error) as raised:
        depthscope.Recorder(str(target))
    assert str(raised.value).startswith(f"depthscope: cannot record into {target}: ")
    assert (target / "depth.txt").read_text() == "# depth\n"  # nothing touched


@pytest.mark.parametrize(
    "kwargs",
    [
        pytest.param({"depth": None, "colour": None}, id="nothing-asked-for"),
        pytest.param({"depth": (0, 240)}, id="zero-width"),
    ],
)
def test_meaningless_requests_raise_value_error(kwargs):
    with pytest.raises(ValueError):
        depthscope.Camera(**kwargs)


def test_a_recording_path_holding_a_nul_keeps_its_reason(tmp_path):
    # The part before the NUL is a folder: looked at, it would be taken for the path.
    with pytest.raises(depthscope.Error) as raised:
        depthscope.open_recording(str(tmp_path) + "\0rec")
    assert str(raised.value) == (
        f"depthscope: cannot play back {tmp_path}\\x00rec: "
        "the path holds a NUL character, which would cut it short")
    assert raised.value.status == -1
