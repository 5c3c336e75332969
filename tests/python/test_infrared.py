"""depthscope.Camera(ir=True) on vcam: frame.ir is the infrared picture as the camera gives it,
read beside depth and colour, and absent without ir=True."""
import numpy
import pytest

import depthscope

# vcam's static infrared picture at 640x480 (vcam/scene.h): the crate's front face is half its
# brightness (58), 128 brighter on a projector dot; the window pane gives no depth reading, so
# the dot there does not come back.
KNOWN_PIXELS = [
    pytest.param(352, 464, 186, id="dot-on-the-crate-not-brighter"),
    pytest.param(352, 467, 58, id="crate-not-half-its-brightness"),
    pytest.param(100, 134, 95, id="dot-where-the-pattern-never-returns"),
]


@pytest.mark.parametrize("row, column, grey", KNOWN_PIXELS)
def test_ir_holds_vcams_picture_at_known_pixels(row, column, grey):
    with depthscope.Camera(depth=None, colour=None, ir=True) as camera:
        frame = next(camera)
    assert frame.ir.dtype == numpy.uint8
    assert frame.ir.shape == (480, 640)
    assert int(frame.ir[row, column]) == grey


def test_ir_comes_beside_depth_and_colour_and_keeps_the_console_sample():
    with depthscope.Camera(ir=True) as camera:
        frame = next(camera)
    assert frame.depth.shape == (240, 320)
    assert int(frame.depth[120, 120]) == 3500
    assert frame.colour.shape == (480, 640, 3)
    assert frame.ir.shape == (480, 640)
    assert frame.ir_time > 0
    # Grey, not a colour channel: the crate is red in colour and mid-grey in infrared.
    assert int(frame.ir[352, 467]) != int(frame.colour[352, 467, 0])


def test_without_ir_there_is_no_ir():
    with depthscope.Camera() as camera:
        frame = next(camera)
    assert frame.ir is None
    assert frame.ir_time == 0

