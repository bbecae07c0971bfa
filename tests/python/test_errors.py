"""Every way a file or an argument can fail, each raising oskloader.Error with its kind and the
reason in words (or the Python error its kind calls for), and no file left half-written."""
import os
import shutil
import struct
import subprocess
import sys

import numpy as np
import pytest

import oskloader
from conftest import field

# In a written frame: "OSKA", tag 1 (8 bytes), tag 2 (52), tag 3's id and resolution (16), then
# the record block's size and the first record (channel, length).
BLOCK_SIZE_AT = 4 + 8 + 52 + 16
FIRST_RECORD_AT = BLOCK_SIZE_AT + 4


def damaged(path, at, data, out):
    raw = bytearray(open(path, "rb").read())
    raw[at:at + len(data)] = data
    open(out, "wb").write(bytes(raw))
    return out


def expect_error(kind, call, *args, **kwargs):
    with pytest.raises(oskloader.Error) as caught:
        call(*args, **kwargs)
    assert caught.value.kind == kind, str(caught.value)
    assert caught.value.reason and str(caught.value).endswith(caught.value.reason)
    return caught.value


def test_open_failures_say_why(tmp_path, grid_frame):
    good = grid_frame[0]
    size = os.path.getsize(good)
    (tmp_path / "notes.txt").write_text("hello")
    (tmp_path / "fake.osk").write_bytes(b"NOPE" + bytes(40))
    (tmp_path / "folder.osk").mkdir()
    cases = [
        ("not_found", str(tmp_path / "missing.osk")),
        ("not_a_file", str(tmp_path / "folder.osk")),
        ("unknown_format", str(tmp_path / "notes.txt")),
        ("unknown_format", str(tmp_path / "fake.osk")),
        ("truncated", damaged(good, size // 2, b"", str(tmp_path / "cut.osk"))),
        ("broken", damaged(good, BLOCK_SIZE_AT, struct.pack("<i", -1), str(tmp_path / "neg.osk"))),
    ]
    open(cases[4][1], "r+b").truncate(100)
    for kind, path in cases:
        error = expect_error(kind, oskloader.open, path)
        assert error.path == path
    assert "comprDataSzInts" in str(expect_error("broken", oskloader.open, cases[5][1]))


def test_a_damaged_frame_says_where_in_words(tmp_path, grid_frame):
    """The reasons osk gives: where a cut file ends, and a lost trailer as what it costs."""
    raw = open(grid_frame[0], "rb").read()
    (tmp_path / "cut.osk").write_bytes(raw[:100])
    (tmp_path / "trailer.osk").write_bytes(raw[:-8] + b"XXXXXXXX")
    error = expect_error("truncated", oskloader.open, str(tmp_path / "cut.osk"))
    assert error.reason == "truncated at byte 100: it ends inside the grid records [x41]"
    error = expect_error("truncated", oskloader.open, str(tmp_path / "trailer.osk"))
    assert error.reason.startswith("the trailer is missing or damaged (the file of ")
    assert "value ranges and comment of its chunk area cannot be read" in error.reason


@pytest.mark.skipif(os.geteuid() == 0, reason="root reads every file")
def test_unreadable_file(grid_frame):
    os.chmod(grid_frame[0], 0)
    expect_error("permission_denied", oskloader.open, grid_frame[0])


def test_a_record_that_cannot_be_decoded(tmp_path):
    path = oskloader.write(str(tmp_path / "one.osk"), channels={"smoke": field((3, 3, 3))})
    bad = damaged(path, FIRST_RECORD_AT + 4, struct.pack("<i", 1 << 30), str(tmp_path / "bad.osk"))
    with oskloader.open(bad) as frame:
        assert frame.has("smoke")
        expect_error("undecodable", frame.__getitem__, "smoke")


def test_absent_and_unknown_channels(grid_frame):
    with oskloader.open(grid_frame[0]) as frame:
        for key in ("fuel", "colour", "no such thing", 40, 18):
            with pytest.raises(KeyError):
                frame[key]
        with pytest.raises(TypeError):
            frame[1.5]
        with pytest.raises(KeyError):
            frame.group("none")


def test_foreign_files_without_plug_in_or_mapping(tmp_path, vdblink):
    path = oskloader.write(str(tmp_path / "s.vdb"), channels={"smoke": field((2, 2, 2))})
    expect_error("no_mapping", oskloader.open, path, mapping="")
    # Files that only bear the name: what they are, and a cut one as possibly damaged.
    (tmp_path / "osk.vdb").write_bytes(open(oskloader.write(
        str(tmp_path / "o.osk"), channels={"smoke": field((2, 2, 2))}), "rb").read())
    (tmp_path / "cut.vdb").write_bytes(open(path, "rb").read()[:60])
    error = expect_error("no_mapping", oskloader.open, str(tmp_path / "osk.vdb"))
    assert error.reason == "not an OpenVDB file (no OpenVDB signature)"
    error = expect_error("no_mapping", oskloader.open, str(tmp_path / "cut.vdb"))
    assert "cut short or damaged" in error.reason
    # Plug-ins stay loaded for the process: the missing one is tried in a fresh interpreter, on a
    # copy of the module outside the build tree, beside which no plug-in is installed.
    script = ("import oskloader, sys\n"
              "try:\n    oskloader.open(sys.argv[1])\n"
              "except oskloader.Error as e:\n    print(e.kind)\n")
    lone = tmp_path / "lone"
    lone.mkdir()
    shutil.copy(oskloader.__file__, lone)
    env = dict(os.environ, OSKLOADER_PLUGINS=str(tmp_path / "nowhere"))
    module_dir = os.path.dirname(oskloader.__file__)
    env["PYTHONPATH"] = os.pathsep.join([str(lone)] + [p for p in sys.path if p and p != module_dir])
    out = subprocess.run([sys.executable, "-c", script, path], env=env, capture_output=True,
                         text=True, timeout=60)
    assert out.stdout.strip() == "plugin_missing", out.stderr


GOOD = field((2, 3, 4))
POS = np.zeros((5, 3), np.float32)


@pytest.mark.parametrize("arguments", [
    dict(channels={"smoke": GOOD.astype(np.int32)}),
    dict(channels={"smoke": GOOD[0]}),
    dict(channels={"smoke": GOOD, "fuel": field((2, 3, 5))}),
    dict(channels={"velocity": GOOD}),
    dict(channels={"smoke": np.where(GOOD > 0.5, np.nan, GOOD)}),
    dict(channels={"smoke": GOOD, 2: GOOD}),
    dict(channels={"nonsense": GOOD}),
    dict(channels={"packed.colour": GOOD}),
    dict(channels={"smoke": GOOD}, transform=np.ones((3, 3))),
    dict(channels={"smoke": GOOD}, bits=0),
    dict(groups={"g": {"velocity": POS}}),
    dict(groups={"g": {"position": POS, "size": np.zeros(4, np.float32)}}),
    dict(groups={"g": {"position": POS, "id": np.zeros(5, np.float32)}}),
    dict(groups={"g": {"position": POS, "id": (np.arange(5), 2)}}),
    dict(groups={"g": {"position": POS, "id": (np.arange(5), 9)}}),
    dict(groups={"g": {"position": (np.full((5, 3), np.inf, np.float32), 3)}}),
    dict(groups={"g": {"position": POS, 7: np.zeros(5, np.float32)}}),
    dict(groups={"g": {"position": POS, 12: np.array([0, 1, 2, 3, 2**40])}}),
])
def test_bad_arguments_write_nothing(tmp_path, arguments):
    path = tmp_path / "out.osk"
    expect_error("bad_input", oskloader.write, str(path), **arguments)
    assert not path.exists()


def test_particles_are_not_dropped_for_an_openvdb_file(tmp_path):
    path = tmp_path / "out.vdb"
    expect_error("bad_input", oskloader.write, str(path), channels={"smoke": GOOD},
                 groups={"g": {"position": POS}})
    assert not path.exists()


def test_a_refused_write_leaves_the_old_file(grid_frame):
    before = open(grid_frame[0], "rb").read()
    expect_error("bad_input", oskloader.write, grid_frame[0], channels={"smoke": GOOD[0]})
    assert open(grid_frame[0], "rb").read() == before


def test_a_failed_write_leaves_nothing(tmp_path):
    (tmp_path / "file").write_text("")
    path = tmp_path / "file" / "x.osk"
    error = expect_error("write_failed", oskloader.write, str(path), channels={"smoke": GOOD})
    assert error.reason == "cannot be written: not a directory"
    expect_error("bad_input", oskloader.write, str(tmp_path / "x.png"), channels={"smoke": GOOD})
    assert sorted(os.listdir(tmp_path)) == ["file"]
