"""An OpenVDB file written by OpenVDB's own Python module, read through vdblink."""
import numpy as np
import pytest

import oskloader
from conftest import field

vdb = pytest.importorskip("pyopenvdb")


@pytest.fixture
def vdb_file(tmp_path, vdblink):
    density = field((5, 6, 7), 1, 0.1, 1.0)  # all active, so the grid covers the whole box
    grids = []
    for name, values in (("density", density), ("mystery", 2 * density)):
        grid = vdb.FloatGrid()
        grid.name = name
        grid.copyFromArray(np.ascontiguousarray(values.transpose(2, 1, 0)))  # OpenVDB is x-major
        grid.transform = vdb.createLinearTransform(voxelSize=0.5)
        grids.append(grid)
    path = str(tmp_path / "smoke_0003.vdb")
    vdb.write(path, grids=grids)
    return path, density


def test_grids_listing_and_default_mapping(vdb_file):
    path, _ = vdb_file
    assert oskloader.foreign_channels(path) == [("density", False), ("mystery", False)]
    assert oskloader.default_mapping(path) == "2,density;"
    assert oskloader.foreign_channels(str(vdb_file[0]).replace(".vdb", ".osk")) == []


def test_open_with_the_default_and_a_given_mapping(vdb_file):
    path, density = vdb_file
    with oskloader.open(path) as frame:
        assert frame.resolution == (7, 6, 5) and frame.channels == {"smoke": 2}
        assert frame.frame_number == 3 and frame.time == 0.0
        np.testing.assert_array_equal(frame["smoke"], density)
        np.testing.assert_allclose(np.diag(frame.transform), [0.5, 0.5, 0.5, 1])
        assert frame["smoke"].ctypes.data == frame.buffer_address("smoke")
    with oskloader.open(path, mapping={"mystery": "fuel", "density": 2}) as frame:
        assert frame.mapping == "10,mystery;2,density;"
        np.testing.assert_array_equal(frame["fuel"], 2 * density)
