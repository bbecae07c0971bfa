"""Particle groups stored with each of the five methods, IDs, integer channels and the grid
velocity of a group of kind 0x30000."""
import numpy as np
import pytest

import oskloader
from conftest import field

N = 37  # not a multiple of 32: the bit planes' last word is partly used

RNG = np.random.default_rng(7)
POSITION = (RNG.random((N, 3), dtype=np.float32) * 10 - 5).astype(np.float32)
AGE = RNG.random(N, dtype=np.float32)
IDS = RNG.permutation(10**12 + np.arange(N)).astype(np.int64)  # unordered, above 32 bits
FLAGS = RNG.integers(-1000, 1000, N).astype(np.int32)


@pytest.mark.parametrize("method,exact", [(0, True), (1, True), (2, False), (3, False), (4, True)])
def test_every_method_reads_back(tmp_path, method, exact):
    groups = {"g": {"position": (POSITION, method), "age": (AGE, method)}}
    if exact:
        groups["g"].update({"id": (IDS, method), 12: (FLAGS, method)})
    path = oskloader.write(str(tmp_path / "p.osk"), groups=groups, bits=16)
    with oskloader.open(path) as frame:
        (group,) = frame.groups
        assert group.name == "g" and group.count == N and len(group) == N
        position, age = group["position"], group["age"]
        assert position.shape == (N, 3) and position.dtype == np.float32
        assert age.shape == (N, 1)
        if exact:
            np.testing.assert_array_equal(position, POSITION)
            np.testing.assert_array_equal(age[:, 0], AGE)
            assert group["id"].dtype == np.int64 and group["id"].shape == (N, 1)
            np.testing.assert_array_equal(group["id"][:, 0], IDS)
            assert group[12].dtype == np.int32
            np.testing.assert_array_equal(group[12][:, 0], FLAGS)
        else:
            # One quantisation step of the channel's range (methods 2 and 3 code all its words).
            assert np.max(np.abs(position - POSITION)) <= np.ptp(POSITION) / 2**16
            assert np.max(np.abs(age[:, 0] - AGE)) <= np.ptp(AGE) / 2**16


def test_ids_are_found(tmp_path):
    path = oskloader.write(str(tmp_path / "ids.osk"),
                           groups={"g": {"position": POSITION, "id": IDS}})
    with oskloader.open(path) as frame:
        group = frame.group("g")
        assert group.channels == {"position": 0, "id": 10}
        for index in (0, 5, N - 1):
            assert group.index_of_id(int(IDS[index])) == index
        assert group.index_of_id(42) is None


def test_grid_velocity_group_takes_its_velocity_from_the_grid(tmp_path):
    shape = (6, 7, 8)
    vx, vy, vz = field(shape, 1), field(shape, 2), field(shape, 3)
    # Particles at cell centres: the interpolated velocity is the cell's own.
    cells = np.array([[1, 2, 3], [0, 0, 0], [7, 6, 5], [4, 1, 2]])
    path = oskloader.write(str(tmp_path / "gv.osk"), bits=20,
                           channels={"vel.x": vx, "vel.y": vy, "vel.z": vz},
                           groups={"sparks": {"kind": 0x30000,
                                              "position": cells.astype(np.float32)}})
    with oskloader.open(path) as frame:
        group = frame.group("sparks")
        assert group.kind == 0x30000 and group.has("velocity")
        velocity = group["velocity"]
        assert velocity.flags.owndata  # built, not a view
        expected = [[c[k, j, i] for c in (vx, vy, vz)] for i, j, k in cells]
        np.testing.assert_allclose(velocity, expected, rtol=1e-6)
        with pytest.raises(KeyError):
            group.buffer_address("velocity")


def test_an_empty_group_round_trips(tmp_path):
    path = oskloader.write(str(tmp_path / "two.osk"),
                           groups={"a": {"position": POSITION}, "empty": {"position": POSITION[:0]}})
    with oskloader.open(path) as frame:
        assert [g.name for g in frame.groups] == ["a", "empty"]
        assert frame.group("empty")["position"].shape == (0, 3)
