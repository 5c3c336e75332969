"""depthscope.list_devices: the viewer's --list-devices as plain data."""
import pathlib

import depthscope

GOLDEN = pathlib.Path(__file__).parent.parent / "app" / "list_devices_vcam.golden"


def as_viewer_lines(modules) -> list:
    """The listing in the viewer's text layout, to compare with its golden listing."""
    lines = []
    for module in modules:
        lines.append(f"capture module {module['index']}: {module['name']}")
        for device in module["devices"]:
            lines.append(f"  device {device['index']}: {device['name']}")
            for stream in device["streams"]:
                lines.append(f"    stream {stream['index']}: {stream['type']}")
                for p in stream["profiles"]:
                    lines.append(f"      {p['format_name']} (0x{p['format']:x}) "
                                 f"{p['width']}x{p['height']} at {p['fps']:g} fps")
    return lines


def test_listing_has_the_viewers_content(live_objects, monkeypatch):
    monkeypatch.delenv("VCAM_FPS")  # the profiles' frame rate reads it
    assert as_viewer_lines(depthscope.list_devices()) == GOLDEN.read_text().splitlines()
    assert live_objects() == 0


def test_listing_is_plain_data(monkeypatch):
    monkeypatch.delenv("VCAM_FPS")
    modules = depthscope.list_devices()
    profile = modules[0]["devices"][0]["streams"][1]["profiles"][0]
    assert profile == {"format": 0x20000, "format_name": "DEPTH16", "width": 320,
                       "height": 240, "fps": 30.0}
