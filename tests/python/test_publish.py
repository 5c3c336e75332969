"""depthscope.Publisher: a Camera's frames as ROS 2 topics, read back by the tests' subscriber
program (tests/ros2/ros2_listen) on a loopback-only DDS domain of the test's own."""
import os
import re
import subprocess
import zlib

import numpy
import pytest

import depthscope

LOOPBACK_ONLY = (
    '<General><Interfaces><NetworkInterface name="lo"/></Interfaces>'
    "<AllowMulticast>false</AllowMulticast></General>"
    "<Discovery><ParticipantIndex>auto</ParticipantIndex>"
    '<Peers><Peer Address="127.0.0.1"/></Peers></Discovery>'
)

pytestmark = pytest.mark.skipif(not hasattr(depthscope, "Publisher"),
                                reason="the module was built without ROS 2 publishing")


@pytest.fixture
def dds_domain(monkeypatch, request):
    """A domain of this test's own on loopback only, for the publisher and the subscriber."""
    # 1..100: Cyclone's ports for the domains near 232 pass 65535.
    domain = 1 + zlib.crc32(f"{request.node.nodeid}{os.getpid()}".encode()) % 100
    monkeypatch.setenv("ROS_DOMAIN_ID", str(domain))
    monkeypatch.setenv("CYCLONEDDS_URI", LOOPBACK_ONLY)
    monkeypatch.delenv("ROS_AUTOMATIC_DISCOVERY_RANGE", raising=False)
    return domain


def listener():
    program = os.environ.get("DEPTHSCOPE_TEST_ROS2_LISTEN")
    if not program:
        pytest.fail("DEPTHSCOPE_TEST_ROS2_LISTEN names no ros2_listen (run through ctest)")
    return program


def test_a_cameras_frames_arrive_as_they_were_sent(dds_domain, tmp_path):
    count = 3
    subscriber = subprocess.Popen([listener(), "cam", str(count), str(tmp_path)],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        sent = []
        with depthscope.Camera() as camera, depthscope.Publisher("/cam") as publisher:
            assert publisher.namespace == "cam"
            assert publisher.wait_for_readers(1, timeout=20), "the subscriber never matched"
            for frame in camera:
                assert publisher.send(frame)
                sent.append(frame)
                if len(sent) == count:
                    break
            calibration = camera.depth_calibration
        out, err = subscriber.communicate(timeout=60)
    finally:
        subscriber.kill()
    assert subscriber.returncode == 0, err
    lines = out.splitlines()
    depth_lines = [line.split() for line in lines if line.startswith("depth ")]
    colour_lines = [line.split() for line in lines if line.startswith("colour ")]
    info_lines = [line.split() for line in lines if line.startswith("depth_info ")]
    assert len(depth_lines) == count and len(colour_lines) == count
    for i, frame in enumerate(sent):
        _, _, sec, nanosec, width, height, encoding, step, frame_id = depth_lines[i]
        assert (encoding, int(width), int(height), int(step)) == ("16UC1", 320, 240, 640)
        assert frame_id == "cam_depth_optical_frame"
        assert abs(int(sec) + int(nanosec) * 1e-9 - frame.depth_time) < 1e-6, "stamp is not depth_time"
        received = numpy.fromfile(tmp_path / f"depth_{i}.raw", dtype="<u2").reshape(240, 320)
        assert numpy.array_equal(received, frame.depth), "depth differs from the frame sent"
        _, _, sec, nanosec, width, height, encoding, step, frame_id = colour_lines[i]
        assert (encoding, int(width), int(height), int(step)) == ("rgb8", 640, 480, 1920)
        assert abs(int(sec) + int(nanosec) * 1e-9 - frame.colour_time) < 1e-6
        received = numpy.fromfile(tmp_path / f"colour_{i}.raw", dtype=numpy.uint8).reshape(480, 640, 3)
        assert numpy.array_equal(received, frame.colour), "colour differs from the frame sent"
    fx, fy, cx, cy = (float(v) for v in info_lines[0][6:10])
    assert (fx, fy, cx, cy) == pytest.approx((calibration.fx, calibration.fy, calibration.cx,
                                              calibration.cy), rel=1e-7)


@pytest.mark.parametrize("namespace, variable, value, message", [
    ("1cam", None, None, '--publish: "1cam" is not a ROS namespace'),
    ("cam", "ROS_DOMAIN_ID", "300", 'ROS_DOMAIN_ID "300" is not a domain id (0 to 232)'),
], ids=["a-bad-namespace-taken", "a-bad-domain-taken"])
def test_a_bad_setting_raises_the_viewers_line(dds_domain, monkeypatch, namespace, variable,
                                               value, message):
    if variable:
        monkeypatch.setenv(variable, value)
    with pytest.raises(depthscope.Error, match=re.escape(message)):
        depthscope.Publisher(namespace)


def test_a_closed_publisher_sends_nothing(dds_domain):
    with depthscope.Camera() as camera:
        frame = next(camera)
    publisher = depthscope.Publisher("cam")
    publisher.close()
    assert publisher.send(frame) is False
