"""Two threads decoding frames at once (decoding runs without the GIL), and the threads that
decode one request."""
import os
import subprocess
import sys
import threading

import numpy as np

import oskloader
from conftest import field


def test_two_threads_decode_at_once(tmp_path):
    shape = (32, 32, 32)
    paths, fields = [], []
    for n in range(2):
        fields.append({name: field(shape, 3 * n + s) for s, name in enumerate(("smoke", "fuel", "temperature"))})
        paths.append(oskloader.write(str(tmp_path / f"t_{n}.osk"), channels=fields[-1], passes=2))
    shared = oskloader.open(paths[0])
    barrier = threading.Barrier(4)
    results, errors = {}, []

    def work(key, path):
        try:
            frame = shared if path is None else oskloader.open(path)
            barrier.wait()
            results[key] = {name: frame[name] for name in ("smoke", "fuel", "temperature")}
        except Exception as e:  # noqa: BLE001 - reported by the main thread
            errors.append(e)

    # Two frames decoded at once, and one frame decoded by two threads at once.
    threads = [threading.Thread(target=work, args=(k, p))
               for k, p in (("a", paths[0]), ("b", paths[1]), ("s1", None), ("s2", None))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not errors
    for key, n in (("a", 0), ("b", 1), ("s1", 0), ("s2", 0)):
        for name, values in fields[n].items():
            assert np.max(np.abs(results[key][name] - values)) <= 2.0**-15 * np.ptp(values)
    for name in fields[0]:
        assert results["s1"][name].ctypes.data == results["s2"][name].ctypes.data


def test_one_request_is_decoded_on_every_processor_unless_the_environment_says():
    cases = ((None, len(os.sched_getaffinity(0))), ("3", 3), ("1", 1), ("0", len(os.sched_getaffinity(0))))
    for value, expected in cases:
        env = {k: v for k, v in os.environ.items() if k != "OSKLOADER_THREADS"}
        env["PYTHONPATH"] = os.path.dirname(oskloader.__file__)
        if value is not None:
            env["OSKLOADER_THREADS"] = value
        out = subprocess.run([sys.executable, "-c", "import oskloader; print(oskloader.thread_count())"],
                             env=env, capture_output=True, text=True, check=True)
        assert int(out.stdout) == expected, value
