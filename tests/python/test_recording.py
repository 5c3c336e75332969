"""depthscope.open_recording on the shared RGB-D sequences, and depthscope.Recorder: its round
trip through it, and what it refuses at the call rather than acknowledge and lose."""
import time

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
    with depthscope.open_recording(str(folder), depth=(320, 240), colour=None,
                                   realtime=False) as recording:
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


def listed_stamp_texts(folder, list_name):
    """The stamps of a list as its lines write them."""
    lines = (folder / list_name).read_text().splitlines()
    return [line.split()[0] for line in lines if line.strip() and not line.startswith("#")]


@pytest.mark.parametrize("name, frames", SEQUENCES)
def test_played_frames_carry_their_listed_stamps_and_a_recording_of_them_keeps_them(
        name, frames, tmp_path):
    folder = shared_sequence(name)
    copy = tmp_path / "copy"
    with depthscope.open_recording(str(folder), realtime=False) as recording:
        played = list(recording)
    assert len(played) == frames
    # Six decimals, as the lists write them: a double holds such a stamp to well under 1 us.
    assert [f"{f.depth_time:.6f}" for f in played] == listed_stamp_texts(folder, "depth.txt")
    assert [f"{f.colour_time:.6f}" for f in played] == listed_stamp_texts(folder, "rgb.txt")
    assert {(f.depth_clock, f.colour_clock) for f in played} == {("wall", "wall")}
    with depthscope.Recorder(str(copy), depth_units_per_metre=5000.0) as recorder:
        for frame in played:
            assert recorder.write(frame)
    assert listed_stamp_texts(copy, "depth.txt") == listed_stamp_texts(folder, "depth.txt")
    assert listed_stamp_texts(copy, "rgb.txt") == listed_stamp_texts(folder, "rgb.txt")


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
    assert all(f.depth.shape == (480, 640) and f.colour.shape == (480, 640, 3) for f in played)


# By default each stream comes at the recording's own size, its PNGs whole.
@pytest.mark.parametrize(
    "streams, list_name, depth",
    [
        pytest.param({"colour": None}, "depth.txt", True, id="depth-halved-by-default"),
        pytest.param({"depth": None}, "rgb.txt", False, id="colour-resized-by-default"),
        pytest.param({"depth": "recorded", "colour": None}, "depth.txt", True,
                     id="recorded-by-name-not-taken"),
    ],
)
def test_a_recording_comes_at_its_own_size_unless_asked(streams, list_name, depth):
    folder = shared_sequence("tum_fr1_desk")
    pngs = listed_files(folder, list_name)
    with depthscope.open_recording(str(folder), realtime=False, **streams) as recording:
        played = list(recording)
    assert len(played) == len(pngs)
    for frame, png in zip(played, pngs):
        decoded = depthscope._testing.decode_png(str(png), depth=depth)
        numpy.testing.assert_array_equal(frame.depth if depth else frame.colour, decoded)


def test_a_size_by_another_name_is_refused(tmp_path):
    with pytest.raises(ValueError, match="depth takes \\(width, height\\), None or 'recorded'"):
        depthscope.open_recording(str(tmp_path), depth="native")


def test_the_recorder_waits_for_the_disk_unless_asked_to_drop(tmp_path):
    folder = shared_sequence("tum_fr1_rpy")
    with depthscope.open_recording(str(folder), realtime=False) as recording:
        frames = list(recording)
    assert len(frames) == 36
    # The default: lossless, even through a one-frame queue.
    target = tmp_path / "kept"
    with depthscope.Recorder(str(target), queue_frames=1) as recorder:
        assert all([recorder.write(frame) for frame in frames])
    assert recorder.close() == {"depth_written": 36, "depth_dropped": 0,
                                "colour_written": 36, "colour_dropped": 0}
    with depthscope.open_recording(str(target), realtime=False) as copy:
        copied = list(copy)
    assert len(copied) == 36
    for original, played in zip(frames, copied):
        numpy.testing.assert_array_equal(played.depth, original.depth)
        numpy.testing.assert_array_equal(played.colour, original.colour)
    # As the viewer's recorder: a full queue drops. Each frame is synced to the disk before its
    # slot is free again, so a one-frame queue fed back to back drops some; each is counted.
    target = tmp_path / "dropped"
    with depthscope.Recorder(str(target), queue_frames=1, drop_when_full=True) as recorder:
        queued = [recorder.write(frame) for frame in frames]
    counts = recorder.close()
    assert queued.count(False) > 0, "a recorder asked to drop waited for the disk"
    assert counts["depth_written"] + counts["depth_dropped"] == 36
    assert counts["colour_written"] + counts["colour_dropped"] == 36
    assert len(listed_stamps(target, "depth.txt")) == counts["depth_written"]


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


def listed_stamps(folder, list_name):
    """The stamps a recording's list names, as written."""
    lines = (folder / list_name).read_text().splitlines()
    return [line.split()[0] for line in lines if line and not line.startswith("#")]


DEPTH = numpy.arange(12, dtype=numpy.uint16).reshape(3, 4)
COLOUR = numpy.zeros((3, 4, 3), numpy.uint8)


@pytest.mark.parametrize(
    "make, message",
    [
        pytest.param(lambda p: depthscope.Recorder(p, depth_units_per_metre=float("nan")),
                     "depth_units_per_metre must be finite, not nan", id="nan-units-kept"),
        pytest.param(lambda p: depthscope.Recorder(p, depth_units_per_metre=float("inf")),
                     "depth_units_per_metre must be finite, not inf", id="inf-units-kept"),
        pytest.param(lambda p: depthscope.Recorder(p, depth_units_per_metre=0.0),
                     "depth_units_per_metre must be positive", id="zero-units"),
        pytest.param(lambda p: depthscope.Recorder(p, queue_frames=2**62),
                     "queue_frames must be at most 1024", id="queue-failing-at-first-write"),
        pytest.param(lambda p: depthscope.Recorder(p, queue_frames=0),
                     "queue_frames must be 1 or more", id="empty-queue"),
    ],
)
def test_recorder_refuses_arguments_it_cannot_keep(tmp_path, make, message):
    with pytest.raises(ValueError) as raised:
        make(str(tmp_path / "rec"))
    assert str(raised.value).startswith(message)
    assert not (tmp_path / "rec").exists()


# Each row's write is refused at the call, after a frame of each stream at 1.0000006 (unless
# the row tries a stream's first frame) and before one at 2.0: those are all kept.
@pytest.mark.parametrize(
    "first, write, error, message",
    [
        pytest.param(False, lambda r: r.write_depth(DEPTH, 1.0000009), ValueError,
                     "depth time 1.0000009 s is named 1.000001, not after the last depth "
                     "frame's 1.000001", id="same-six-decimals-renamed-over"),
        pytest.param(False, lambda r: r.write_depth(DEPTH, 0.5), ValueError,
                     "depth time 0.5 s is named 0.500000, not after the last depth frame's "
                     "1.000001", id="earlier-time-listed-out-of-order"),
        pytest.param(False, lambda r: r.write_depth(DEPTH, float("nan")), ValueError,
                     "time must be a finite number of seconds, not nan", id="nan-time-listed"),
        pytest.param(False, lambda r: r.write_depth(DEPTH, float("inf")), ValueError,
                     "time must be a finite number of seconds, not inf", id="inf-time-listed"),
        pytest.param(True, lambda r: r.write_colour(COLOUR, float("-inf")), ValueError,
                     "time must be a finite number of seconds, not -inf",
                     id="first-colour-at-minus-inf-listed"),
        pytest.param(False, lambda r: r.write_depth(DEPTH, 1.7e12), ValueError,
                     "time 1.7e+12 s is beyond what a file name holds to the microsecond",
                     id="milliseconds-named-to-no-microsecond"),
        pytest.param(True, lambda r: r.write_depth(numpy.zeros((0, 0), numpy.uint16), 1.0),
                     ValueError, "a depth frame of 0x0 pixels: each side must be 1 to 8192",
                     id="empty-frame-stopping-the-recording"),
        pytest.param(True, lambda r: r.write_depth(numpy.zeros((1, 100000), numpy.uint16), 1.0),
                     ValueError, "a depth frame of 100000x1 pixels: each side must be 1 to 8192",
                     id="frame-playback-cannot-read"),
        pytest.param(True, lambda r: r.write_colour(numpy.zeros((8193, 1, 3), numpy.uint8), 1.0),
                     ValueError, "a colour frame of 1x8193 pixels: each side must be 1 to 8192",
                     id="colour-frame-playback-cannot-read"),
        pytest.param(False, lambda r: r.write_depth(numpy.zeros((4, 3), numpy.uint16), 5.0),
                     depthscope.Error, "depthscope: a depth frame of another size than the "
                     "recording's first", id="second-size"),
    ],
)
def test_recorder_refuses_a_frame_it_cannot_keep_and_keeps_the_others(tmp_path, first, write,
                                                                       error, message):
    target = tmp_path / "rec"
    recorder = depthscope.Recorder(str(target), queue_frames=4)
    if not first:
        assert recorder.write_depth(DEPTH, 1.0000006)
        assert recorder.write_colour(COLOUR, 1.0000006)
    with pytest.raises(error) as raised:
        write(recorder)
    assert str(raised.value).startswith(message)
    assert recorder.write_depth(DEPTH, 2.0)
    assert recorder.write_colour(COLOUR, 2.0)
    kept = 1 if first else 2
    assert recorder.close() == {"depth_written": kept, "depth_dropped": 0,
                                "colour_written": kept, "colour_dropped": 0}
    stamps = ["2.000000"] if first else ["1.000001", "2.000000"]
    assert listed_stamps(target, "depth.txt") == stamps
    assert listed_stamps(target, "rgb.txt") == stamps


def test_a_frame_whose_colour_is_refused_queues_no_depth_either(tmp_path):
    with depthscope.Camera(depth=(320, 240), colour=(320, 240)) as camera:
        first, second = next(camera), next(camera)
    target = tmp_path / "rec"
    with depthscope.Recorder(str(target)) as recorder:
        assert recorder.write_colour(second.colour, second.colour_time)
        with pytest.raises(ValueError, match="^colour time .* not after the last colour frame's"):
            recorder.write(first)
    assert not (target / "depth.txt").exists()


def test_every_acknowledged_time_is_listed_under_its_own_name(tmp_path):
    target = tmp_path / "rec"
    times = [-2.5, -1.0, 0.0, 1.0000006, 1.0000016, 1.7e9 + 0.000001, 8589934591.999999]
    with depthscope.Recorder(str(target), queue_frames=len(times)) as recorder:
        for time in times:
            assert recorder.write_depth(DEPTH, time)
    assert listed_stamps(target, "depth.txt") == [
        "-2.500000", "-1.000000", "0.000000", "1.000001", "1.000002", "1700000000.000001",
        "8589934591.999999"]


def test_a_write_that_fails_later_raises_at_the_next_call_and_at_close(tmp_path):
    # A file planted under the second frame's name makes its write fail on the writer thread,
    # after write_depth acknowledged it: a full disk, say.
    target = tmp_path / "rec"
    recorder = depthscope.Recorder(str(target))
    assert recorder.write_depth(DEPTH, 1.0)
    (target / "depth" / "2.000000.png").write_bytes(b"")
    assert recorder.write_depth(DEPTH, 2.0)
    cause = "depth/2.000000.png: cannot create: File exists; recording stopped, 1 depth frames kept"
    with pytest.raises(depthscope.Error, match=cause):
        # The writer thread meets the failure a while later: the frames acknowledged meanwhile
        # are let go, and the failure's count of frames kept leaves them out.
        for stamp in range(3, 60003):
            recorder.write_depth(DEPTH, float(stamp))
            time.sleep(0.001)
    for _ in range(2):
        with pytest.raises(depthscope.Error, match=cause) as raised:
            recorder.close()
        assert raised.value.status == -1
        assert recorder.summary in str(raised.value)
    assert "(stopped by the failure above)" in recorder.summary
    assert listed_stamps(target, "depth.txt") == ["1.000000"]


def test_close_raises_when_the_last_write_failed(tmp_path):
    target = tmp_path / "rec"
    with pytest.raises(depthscope.Error, match="cannot create: File exists; recording stopped"):
        with depthscope.Recorder(str(target)) as recorder:
            assert recorder.write_depth(DEPTH, 1.0)
            (target / "depth" / "2.000000.png").write_bytes(b"")
            assert recorder.write_depth(DEPTH, 2.0)
    assert listed_stamps(target, "depth.txt") == ["1.000000"]
