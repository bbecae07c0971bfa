#!/usr/bin/env python3
"""The Python module's frame["smoke"] against the library's own first channelData, and against
OpenVDB's Python module reading the same field from a .vdb file, in the same run.

    /usr/bin/python3 bench/python/read_bench.py --build build/release [--size 128] [--runs 15]

The field (a smoke plume of size x size x size cells) is written once as an osk frame by
oskloader.write and once as a .vdb file by pyopenvdb. Each run then times, one after the other
so that all three see the same machine state:
  - C++: newIOsk on the shared library (through ctypes), then the first channelData(2), the
    decode of the channel (only this call is timed);
  - Python: oskloader.open, then the first frame["smoke"] (only this is timed);
  - pyopenvdb: pyopenvdb.read of the grid and copyToArray into a new array (both timed).
The two decodes swap places every run. The medians and the fastest runs and their ratios are
printed (on a loaded machine the fastest runs are the steadier figure); the target is Python /
C++ at most 1.05.
"""
import argparse
import ctypes
import os
import statistics
import sys
import tempfile
import time

import numpy as np


def plume(n):
    z, y, x = np.meshgrid(*(np.linspace(0, 1, n, dtype=np.float32),) * 3, indexing="ij")
    r2 = (x - 0.5 - 0.1 * np.sin(6 * y)) ** 2 + (z - 0.5 - 0.1 * np.cos(5 * y)) ** 2
    radius = 0.05 + 0.25 * y
    density = np.exp(-r2 / (radius * radius)) * (0.6 + 0.4 * np.sin(23 * x) * np.cos(17 * y + 9 * z))
    density[density < 0.02] = 0.0
    return density.astype(np.float32)


class CppFrames:
    """The shared library's host view: newIOsk, the IOsk's channelData (slot 0), deleteIOsk."""

    def __init__(self, library):
        self.lib = ctypes.CDLL(library)
        self.lib.newIOsk.restype = ctypes.c_void_p
        self.lib.newIOsk.argtypes = [ctypes.c_char_p]
        self.lib.deleteIOsk.argtypes = [ctypes.c_void_p]
        self.slot = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int)

    def first_channel_data(self, path, channel):
        frame = self.lib.newIOsk(path.encode())
        if not frame:
            raise RuntimeError(f"newIOsk({path}) failed")
        table = ctypes.cast(frame, ctypes.POINTER(ctypes.c_void_p))[0]
        channel_data = self.slot(ctypes.cast(table, ctypes.POINTER(ctypes.c_void_p))[0])
        start = time.perf_counter()
        data = channel_data(frame, channel)
        elapsed = time.perf_counter() - start
        self.lib.deleteIOsk(frame)
        if not data:
            raise RuntimeError("channelData returned null")
        return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/release", help="the build tree")
    parser.add_argument("--size", type=int, default=128, help="cells along each axis")
    parser.add_argument("--runs", type=int, default=15)
    parser.add_argument("--bits", type=int, default=16)
    args = parser.parse_args()

    sys.path.insert(0, os.path.join(args.build, "python"))
    import oskloader
    try:
        import pyopenvdb as vdb
    except ImportError:
        vdb = None
        print("pyopenvdb is not installed (python3-openvdb): its comparison is left out")
    cpp = CppFrames(os.path.join(args.build, "liboskloader.so"))

    density = plume(args.size)
    folder = tempfile.mkdtemp(prefix="osk-python-bench-")
    osk_path = oskloader.write(os.path.join(folder, "smoke_0001.osk"), channels={"smoke": density},
                               bits=args.bits)
    vdb_path = os.path.join(folder, "smoke_0001.vdb")
    if vdb:
        grid = vdb.FloatGrid()
        grid.name = "density"
        grid.copyFromArray(np.ascontiguousarray(density.transpose(2, 1, 0)))
        vdb.write(vdb_path, grids=[grid])

    def python_first_channel():
        with oskloader.open(osk_path) as frame:
            start = time.perf_counter()
            smoke = frame["smoke"]
            elapsed = time.perf_counter() - start
        assert smoke.shape == density.shape
        return elapsed

    times = {"cpp": [], "python": [], "pyopenvdb": []}
    for run in range(args.runs):
        # The two decodes swap places every run, so that neither always follows the other.
        if run % 2:
            times["python"].append(python_first_channel())
            times["cpp"].append(cpp.first_channel_data(osk_path, 2))
        else:
            times["cpp"].append(cpp.first_channel_data(osk_path, 2))
            times["python"].append(python_first_channel())
        if vdb:
            start = time.perf_counter()
            grid = vdb.read(vdb_path, "density")
            out = np.empty((args.size,) * 3, np.float32)
            grid.copyToArray(out)
            times["pyopenvdb"].append(time.perf_counter() - start)

    med = {k: statistics.median(v) for k, v in times.items() if v}
    low = {k: min(v) for k, v in times.items() if v}
    cells = args.size ** 3
    print(f"{args.size}^3 cells ({cells * 4 / 2**20:.0f} MiB a channel), {args.runs} runs, "
          f"osk {os.path.getsize(osk_path) / 2**20:.2f} MiB"
          + (f", vdb {os.path.getsize(vdb_path) / 2**20:.2f} MiB" if vdb else ""))
    print("                              median     fastest")
    print(f"C++ first channelData        {med['cpp'] * 1e3:8.2f} ms {low['cpp'] * 1e3:8.2f} ms")
    print(f"Python frame['smoke']        {med['python'] * 1e3:8.2f} ms {low['python'] * 1e3:8.2f} ms"
          f"   ratio to C++ {med['python'] / med['cpp']:.3f} / {low['python'] / low['cpp']:.3f}"
          " (target <= 1.05)")
    if vdb:
        print(f"pyopenvdb read + copyToArray {med['pyopenvdb'] * 1e3:8.2f} ms "
              f"{low['pyopenvdb'] * 1e3:8.2f} ms   {med['pyopenvdb'] / med['python']:.2f} / "
              f"{low['pyopenvdb'] / low['python']:.2f} x the Python module's time")
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    os.rmdir(folder)


if __name__ == "__main__":
    main()
