"""Shared fixtures of the Python module's tests: small fields and frames written by the module."""
import os
import sys

import numpy as np
import pytest

# ctest passes the build's module folder; a run by hand may set PYTHONPATH instead.
if os.environ.get("OSK_PYTHON_MODULE_DIR"):
    sys.path.insert(0, os.environ["OSK_PYTHON_MODULE_DIR"])

import oskloader  # noqa: E402


def field(shape, seed=0, lo=0.0, hi=1.0):
    """A smooth float32 field of shape (nz, ny, nx) with values in [lo, hi]."""
    nz, ny, nx = shape
    z, y, x = np.meshgrid(np.arange(nz), np.arange(ny), np.arange(nx), indexing="ij")
    v = np.sin(0.7 * x + seed) * np.cos(0.5 * y - seed) + 0.3 * np.sin(0.9 * z + 2 * seed)
    v = (v - v.min()) / (v.max() - v.min())
    return (lo + (hi - lo) * v).astype(np.float32)


def step_of(values, bits):
    """One quantisation step of the codec for this channel."""
    return float(values.max() - values.min()) / 2**bits


@pytest.fixture
def grid_frame(tmp_path):
    """A written frame with smoke, temperature and velocity on a 12 x 10 x 8 grid."""
    shape = (8, 10, 12)
    channels = {
        "smoke": field(shape, 1),
        "temperature": field(shape, 2, -5.0, 40.0),
        "velocity": np.stack([field(shape, s, -2.0, 2.0) for s in (3, 4, 5)], axis=-1),
    }
    path = str(tmp_path / "grid_0007.osk")
    oskloader.write(path, channels=channels)
    return path, channels


@pytest.fixture(scope="session")
def vdblink():
    """The vdblink plug-in, loaded; the test is skipped when this build has none."""
    if not oskloader.load_plugins()["vdblink"]:
        pytest.skip("the vdblink plug-in is not built")
