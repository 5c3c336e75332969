"""depthscope.open_recording on the shared RGB-D sequences, and depthscope.Recorder's round
trip through it."""
import numpy
import pytest

import depthscope
from conftest import listed_files, shared_sequence

SEQUENCES = [pytest.param("tum_fr1_rpy", 36, id="rpy-36-frames"),
             pytest.param("tum_fr1_desk", 9, id="desk-9-frames")]


@pytest.mark.parametrize("name, frames", SEQUENCES)
def test_depth_is_every_other_sample_of_each_png_and_iteration_ends(name, frames, live_objects):
    folder = shared_sequence(name)
    pngs = listed_files(folder, "depth.txt")
    assert len(pngs) == frames
    with depthscope.open_recording(str(folder), colour=None, realtime=False) as recording:
        played = list(recording)
        assert recording.ended
    assert len(played) == frames
    for frame, png in zip(played, pngs):
        decoded = depthscope._testing.decode_png(str(png), depth=True)
        assert frame.depth.shape == (240, 320)
        numpy.testing.assert_array_equal(frame.depth, decoded[::2, ::2])
        # The viewer's console line for this frame: the recording's row 240, column 240.
        assert int(frame.depth[120, 120]) == int(decoded[240, 240])
    assert live_objects() == 0


def test_colour_is_each_png_whole():
    folder = shared_sequence("tum_fr1_desk")
    pngs = listed_files(folder, "rgb.txt")
    with depthscope.open_recording(str(folder), depth=None, realtime=False) as recording:
        played = list(recording)
    assert len(played) == len(pngs)
    for frame, png in zip(played, pngs):
        numpy.testing.assert_array_equal(frame.colour, depthscope._testing.decode_png(str(png), depth=False))


def test_both_streams_pair_up_to_the_end():
    folder = shared_sequence("tum_fr1_desk")
    with depthscope.open_recording(str(folder), realtime=False) as recording:
        played = list(recording)
        with pytest.raises(StopIteration):
            next(recording)  # the end stays the end
    assert len(played) == 9
    assert all(f.depth.shape == (240, 320) and f.colour.shape == (480, 640, 3) for f in played)


def test_recorder_round_trip_plays_back_equal(tmp_path, monkeypatch):
    monkeypatch.setenv("VCAM_SCENE", "moving")  # frames that differ, to catch reordering
    with depthscope.Camera(depth=(320, 240), colour=(320, 240)) as camera:
        frames = [next(camera) for _ in range(4)]
    target = tmp_path / "rec"
    recorder = depthscope.Recorder(str(target), queue_frames=len(frames))
    for frame in frames:
        assert recorder.write(frame)
    counts = recorder.close()
    assert counts == {"depth_written": 4, "depth_dropped": 0,
                      "colour_written": 4, "colour_dropped": 0}
    assert str(target) in recorder.summary
    with depthscope.open_recording(str(target), colour=(320, 240), realtime=False) as recording:
        played = list(recording)
    assert len(played) == len(frames)
    for original, copy in zip(frames, played):
        numpy.testing.assert_array_equal(copy.depth, original.depth)
        numpy.testing.assert_array_equal(copy.colour, original.colour)


@pytest.mark.parametrize(
    "write",
    [
        pytest.param(lambda r: r.write_depth(numpy.zeros((4, 4), numpy.float32), 1.0),
                     id="depth-of-another-dtype-not-cast-silently"),
        pytest.param(lambda r: r.write_colour(numpy.zeros((4, 4, 4), numpy.uint8), 1.0),
                     id="colour-with-alpha-not-taken-for-rgb"),
    ],
)
def test_recorder_refuses_arrays_it_would_misread(tmp_path, write):
    recorder = depthscope.Recorder(str(tmp_path / "rec"))
    with pytest.raises((TypeError, ValueError)):
        write(recorder)
    recorder.close()


def test_recorder_refuses_a_second_size(tmp_path):
    with depthscope.Recorder(str(tmp_path / "rec")) as recorder:
        recorder.write_depth(numpy.zeros((4, 6), numpy.uint16), 1.0)
        with pytest.raises(depthscope.Error):
            recorder.write_depth(numpy.zeros((6, 4), numpy.uint16), 2.0)
