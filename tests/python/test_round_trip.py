"""numpy -> write -> open gives back the values within one quantisation step, and the header."""
import numpy as np
import pytest

import oskloader
from conftest import field, step_of


@pytest.mark.parametrize("bits,passes", [(8, 0), (16, 1), (12, 3)])
def test_grid_channels_come_back_within_one_step(tmp_path, bits, passes):
    shape = (6, 9, 11)
    smoke, fuel = field(shape, 1), field(shape, 7, -3.0, 250.0)
    path = str(tmp_path / "f_0001.osk")
    oskloader.write(path, channels={"smoke": smoke, 10: fuel}, bits=bits, passes=passes)
    with oskloader.open(path) as frame:
        assert frame.resolution == (11, 9, 6)
        assert frame.channels == {"smoke": 2, "fuel": 10}
        for name, values in (("smoke", smoke), ("fuel", fuel)):
            back = frame[name]
            assert back.shape == shape and back.dtype == np.float32
            assert np.max(np.abs(back - values)) <= step_of(values, bits)


def test_raw_floats_are_exact_including_non_finite_values(tmp_path):
    values = field((4, 5, 6), 3)
    values[1, 2, 3], values[0, 0, 0], values[3, 4, 5] = np.nan, np.inf, -np.inf
    path = str(tmp_path / "raw.osk")
    oskloader.write(path, channels={"wavelet": values}, bits=20)
    with oskloader.open(path) as frame:
        np.testing.assert_array_equal(frame["wavelet"], values)


def test_velocity_and_colour_are_built_from_their_channels(grid_frame):
    path, channels = grid_frame
    velocity = channels["velocity"]
    with oskloader.open(path) as frame:
        built = frame["velocity"]
        assert built.shape == velocity.shape and built.flags.writeable
        for axis, name in enumerate(("vel.x", "vel.y", "vel.z")):
            np.testing.assert_array_equal(built[..., axis], frame[name])
        assert np.max(np.abs(built - velocity)) <= step_of(velocity, 16) * 2
        speed = np.sqrt((frame["velocity"].astype(np.float64) ** 2).sum(axis=-1))
        np.testing.assert_allclose(frame["speed"], speed, rtol=1e-5, atol=1e-6)
        assert frame.has("velocity") and frame.has(3) and not frame.has("colour")


def test_colour_round_trip(tmp_path):
    rgb = np.stack([field((3, 4, 5), s) for s in (1, 2, 3)], axis=-1)
    path = str(tmp_path / "c.osk")
    oskloader.write(path, channels={"colour": rgb})
    with oskloader.open(path) as frame:
        assert list(frame.channels) == ["red", "green", "blue"]
        assert np.max(np.abs(frame["colour"] - rgb)) <= 2.0**-16


def test_header_fields_round_trip(tmp_path):
    transform = np.array([[0.5, 0, 0, 0], [0, 0.25, 0.1, 0], [0, 0, 2, 0], [-1, 2, 3.5, 1]])
    path = str(tmp_path / "plume_####.osk")
    written = oskloader.write(path, channels={"smoke": field((2, 3, 4))}, transform=transform,
                              time=1.25, step=1 / 24, frame_number=42, comment="héllo wörld")
    assert written == str(tmp_path / "plume_0042.osk")
    with oskloader.open(written) as frame:
        np.testing.assert_array_equal(frame.transform, transform.astype(np.float32))
        assert frame.time == 1.25
        assert frame.step == pytest.approx(1 / 24)
        assert frame.frame_number == 42
        assert frame.comment == "héllo wörld"


def test_frame_number_defaults_to_the_file_name(grid_frame):
    with oskloader.open(grid_frame[0]) as frame:
        assert frame.frame_number == 7
        np.testing.assert_array_equal(frame.transform, np.eye(4))


def test_vdb_written_through_the_plug_in_reads_back(tmp_path, vdblink):
    smoke = field((5, 6, 7), 4)
    path = oskloader.write(str(tmp_path / "s.vdb"), channels={"smoke": smoke})
    assert oskloader.default_mapping(path) == "2,Smoke_mrl;"
    with oskloader.open(path) as frame:
        np.testing.assert_allclose(frame["smoke"], smoke)
