"""Sequences of frames: numbers, missing frames, order, read-ahead."""
import numpy as np
import pytest

import oskloader


@pytest.fixture
def sequence_dir(tmp_path):
    for n in (1, 2, 4, 5, 6):
        oskloader.write(str(tmp_path / f"smoke_{n:04d}.osk"), time=n / 24,
                        channels={"smoke": np.full((2, 3, 4), n, np.float32)})
    (tmp_path / "readme.txt").write_text("not a frame")
    return tmp_path


def test_a_sequence_with_a_missing_frame(sequence_dir):
    for target in (str(sequence_dir), str(sequence_dir / "smoke_####.osk"),
                   str(sequence_dir / "smoke_%04d.osk")):
        with oskloader.Sequence(target) as seq:
            assert seq.frames == [1, 2, 4, 5, 6] and seq.missing == [3]
            assert len(seq) == 5 and 4 in seq and 3 not in seq
            assert seq.path(5) == str(sequence_dir / "smoke_0005.osk")
            assert [f.frame_number for f in seq] == seq.frames
            assert seq[4]["smoke"][0, 0, 0] == 4.0
            for absent in (3, 0, 9):
                with pytest.raises(KeyError):
                    seq[absent]


def test_read_ahead_hands_out_the_right_frames(sequence_dir):
    with oskloader.Sequence(str(sequence_dir), prefetch=2, decode=["smoke"]) as seq:
        # Out of order, again, and past the end: each answer is the frame asked for.
        for n in (1, 2, 4, 2, 6, 5, 1, 6):
            frame = seq[n]
            assert frame.frame_number == n and frame["smoke"].max() == n
        views = [frame["smoke"] for frame in seq]
    assert [v[0, 0, 0] for v in views] == [1, 2, 4, 5, 6]  # still valid after close()
    with pytest.raises(ValueError):
        seq.frames


def test_read_ahead_of_a_damaged_frame_raises_when_it_is_asked_for(sequence_dir):
    open(sequence_dir / "smoke_0004.osk", "r+b").truncate(60)
    with oskloader.Sequence(str(sequence_dir), prefetch=3) as seq:
        assert seq[2].frame_number == 2
        with pytest.raises(oskloader.Error) as caught:
            seq[4]
        assert caught.value.kind == "truncated"
        assert seq[5].frame_number == 5


def test_targets_that_are_not_one_sequence(sequence_dir):
    oskloader.write(str(sequence_dir / "fire_0001.osk"), channels={})
    cases = [("bad_input", str(sequence_dir)),                    # two sequences
             ("not_found", str(sequence_dir / "none_####.osk")),  # no frame matches
             ("bad_input", str(sequence_dir / "smoke_0001.osk")),  # a frame, not a pattern
             ("not_found", str(sequence_dir / "readme_dir"))]
    (sequence_dir / "readme_dir").mkdir()
    for kind, target in cases:
        with pytest.raises(oskloader.Error) as caught:
            oskloader.Sequence(target)
        assert caught.value.kind == kind, str(caught.value)
    with pytest.raises(oskloader.Error, match="fire_####.osk, smoke_####.osk"):
        oskloader.Sequence(str(sequence_dir))
