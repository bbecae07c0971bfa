"""Arrays of stored channels view the library's buffers: no copy, read-only, and they keep the
frame's data alive after close() and after every other reference is gone."""
import gc

import numpy as np
import pytest

import oskloader
from conftest import field


def test_a_channel_is_the_librarys_buffer(grid_frame):
    with oskloader.open(grid_frame[0]) as frame:
        smoke = frame["smoke"]
        assert smoke.ctypes.data == frame.buffer_address("smoke")
        assert not smoke.flags.owndata and not smoke.flags.writeable
        again = frame[np.int64(2)]
        assert again.ctypes.data == smoke.ctypes.data
        with pytest.raises(ValueError):
            smoke[0, 0, 0] = 1.0


def test_a_particle_channel_is_the_groups_decoded_block(tmp_path):
    pos = np.arange(30, dtype=np.float32).reshape(10, 3)
    path = oskloader.write(str(tmp_path / "p.osk"), groups={"g": {"position": pos}})
    with oskloader.open(path) as frame:
        group = frame.group("g")
        view = group["position"]
        assert view.ctypes.data == group.buffer_address("position")
        assert not view.flags.writeable
        np.testing.assert_array_equal(view, pos)


def test_views_outlive_the_frame(tmp_path):
    # 1 MiB per channel: a freed buffer is given back to the system, so reading it would fault.
    shape = (64, 64, 64)
    smoke = field(shape, 5)
    pos = np.random.default_rng(1).random((50000, 3), dtype=np.float32)
    path = oskloader.write(str(tmp_path / "big.osk"), channels={"smoke": smoke}, bits=20,
                           groups={"g": {"position": pos}})
    frame = oskloader.open(path)
    view, group = frame["smoke"], frame.group("g")
    frame.close()
    assert frame.closed
    with pytest.raises(ValueError):
        frame["smoke"]
    positions = group["position"]
    del frame, group
    gc.collect()
    np.testing.assert_array_equal(view, smoke)
    np.testing.assert_array_equal(positions, pos)
    # The views' bases are the only owners left; dropping them releases the frame.
    del view, positions
    gc.collect()


def test_every_open_reads_the_file_anew(tmp_path):
    path = str(tmp_path / "again.osk")
    oskloader.write(path, channels={"smoke": np.zeros((2, 2, 2), np.float32)})
    old = oskloader.open(path)["smoke"]
    oskloader.write(path, channels={"smoke": np.ones((2, 2, 2), np.float32)})
    assert oskloader.open(path)["smoke"].min() == 1.0
    assert old.max() == 0.0
