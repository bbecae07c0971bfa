"""docs/format.md is enough to write a reader: format_reader.py, written from the document alone,
finds every field of the worked example where the document says it lies, and decodes every grid
and particle channel of sample frames (single and zoned records, several passes, raw floats,
every particle method) to exactly the values the library gives.

Usage: format_reader_test.py OSK MODULE_DIR DOCS_DIR
    OSK         the osk program (writes the frames)
    MODULE_DIR  the folder of the Python module oskloader (the library's values)
    DOCS_DIR    the folder of format.md
"""
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

import format_reader as fr

osk, module_dir, docs_dir = sys.argv[1:4]
sys.path.insert(0, module_dir)
import oskloader  # noqa: E402

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def offsets_in_document():
    """The offsets of the worked example's tables: tags, chunks, grid records and particle
    channel entries, as (kind, key, offset[, payload words])."""
    text = open(os.path.join(docs_dir, "format.md"), encoding="utf-8").read()
    example = text[text.index("## 11. Worked example"):]
    rows = []
    for m in re.finditer(r"^\| (0x[0-9a-f]+) \| tag (\d+)", example, re.M):
        rows.append(("tag", int(m[2]), int(m[1], 16)))
    for m in re.finditer(r"^\| (0x[0-9a-f]+) \| chunk id[^|]*\| (\d+)", example, re.M):
        rows.append(("chunk", int(m[2]), int(m[1], 16)))
    for m in re.finditer(r"chunk (\d+) at (0x[0-9a-f]+)", example):
        rows.append(("chunk", int(m[1]), int(m[2], 16)))
    for m in re.finditer(r"^\| (0x[0-9a-f]+) \| (\d+) [a-z. ]+\| (\d+) \| (0x[0-9a-f]+) to", example,
                         re.M):
        rows.append(("record", int(m[2]), int(m[1], 16), int(m[3]), int(m[4], 16)))
    for m in re.finditer(r"^\| (0x[0-9a-f]+) \| (\w+) \| (\d+) \w+ \| (\d) [a-z ]+\| (\d+) \| "
                         r"(0x[0-9a-f]+) to", example, re.M):
        rows.append(("entry", (m[2], int(m[3])), int(m[1], 16), int(m[4]), int(m[5]), int(m[6], 16)))
    return rows


def check_worked_example(path):
    frame = fr.read_frame(path)
    rows = offsets_in_document()
    kinds = {row[0] for row in rows}
    check(kinds == {"tag", "chunk", "record", "entry"}, f"the example's tables found: {kinds}")
    records = {channel: (frame["block_at"] + 4 * (at - 2), words)
               for channel, at, words in frame["records"]}
    groups = {g["name"]: g for g in frame["groups"]}
    for row in rows:
        kind, key, offset = row[:3]
        if kind == "tag":
            found = frame["tag_at"].get(key)
        elif kind == "chunk":
            found = frame["chunk_at"].get(key)
        elif kind == "record":
            found, words = records.get(key, (None, None))
            check(words == row[3] and row[4] == offset + 8,
                  f"record {key}: {words} payload words from {offset + 8:#x}; the document "
                  f"says {row[3]} from {row[4]:#x}")
        else:
            group, channel = key
            g = groups.get(group, {"entry_at": {}, "channels": {}})
            found = g["entry_at"].get(channel)
            method, stored = g["channels"].get(channel, (None, b""))
            check((method, len(stored)) == (row[3], row[4]) and row[5] == offset + 12,
                  f"{group} channel {channel}: method {method}, {len(stored)} bytes; the "
                  f"document says {row[3]}, {row[4]}")
        check(found == offset, f"{kind} {key} lies at {found}, the document says {offset:#x}")
    for ident, (size, content) in frame["chunk_sizes"].items():
        check(size == content, f"chunk {ident} says {size} bytes and holds {content}")

    # The values the document derives by hand (11.3, 11.4).
    check(frame["data_offset"] == 0x8e8 and frame["version"] == 4, "the trailer")
    smoke_cells = [(1, 0, 0.0141346), (10, 0, 0.0225553), (10, 1, 0.0613234),
                   (7, 0, 0.462745), (8, 0, 0.450980), (9, 0, 0.490196)]
    for channel, cell, value in smoke_cells:
        got = fr.decode_channel(frame, channel).reshape(-1)[cell]
        check(abs(got - value) < 1e-6, f"channel {channel} cell {cell}: {got}, not {value}")
    embers, sparks = groups["embers"], groups["sparks"]
    position = fr.decode_particles(embers, 0).view(np.float32)[0]
    check(np.allclose(position, (1.09825, 2.97675, 1.45047), atol=1e-5), f"position {position}")
    check(abs(fr.decode_particles(embers, 2).view(np.float32)[0, 0] - 0.0630312) < 1e-7, "size")
    check(list(fr.decode_particles(embers, 10).view(np.int64)[:3, 0]) == [1000, 1001, 1002],
          "embers IDs")
    check(list(fr.decode_particles(sparks, 10).view(np.int64)[:3, 0]) == [1, 7920, 15839],
          "sparks IDs")


def check_against_library(path):
    frame = fr.read_frame(path)
    with oskloader.open(path) as lib:
        check(frame["resolution"] == lib.resolution, f"{path}: resolution")
        check(frame["frame_number"] == lib.frame_number and frame["comment"] == lib.comment and
              np.float32(frame["step"]) == np.float32(lib.step) and frame["time"] == lib.time,
              f"{path}: frame number, step, time or comment")
        t = np.array(frame["transform"], np.float32).reshape(4, 3)
        check(np.array_equal(t, lib.transform[:, :3].astype(np.float32)), f"{path}: transform")
        stored = {record[0] for record in frame["records"]}
        for name, k in lib.channels.items():
            if k == 3 and k not in stored:
                continue  # speed, computed from the velocity
            mine = fr.decode_channel(frame, k)
            check(np.array_equal(mine.view(np.uint32), lib[name].view(np.uint32)),
                  f"{path}: {name} decodes to other values")
            # The ranges are those of the values before quantisation (6.5): packed colour is
            # quantised to 1/255.
            lo, hi = frame["ranges"][k]
            within = 1 / 255 if k in (7, 8, 9) and 18 in stored else 1e-3 * max(1, hi - lo)
            check(lo - within <= mine.min() and mine.max() <= hi + within, f"{path}: {name} range")
        check([g.name for g in lib.groups] == [g["name"] for g in frame["groups"]],
              f"{path}: groups")
        for g in frame["groups"]:
            group = lib.group(g["name"])
            check((group.count, group.kind) == (g["count"], g["kind"]), f"{g['name']}: count")
            for k in g["channels"]:
                mine = fr.decode_particles(g, k).tobytes()
                check(mine == np.ascontiguousarray(group[k]).tobytes(),
                      f"{path}: {g['name']} channel {k} decodes to other values")


def main():
    with tempfile.TemporaryDirectory() as work:
        def run(*args):
            subprocess.run([osk, *args], check=True, stdout=subprocess.DEVNULL)
        run("sample", os.path.join(work, "tiny"), "--size", "4", "--frames", "1")
        run("sample", os.path.join(work, "seq"), "--size", "16", "--frames", "3")
        tiny = os.path.join(work, "tiny", "smoke_0001.osk")
        frame = os.path.join(work, "seq", "smoke_0003.osk")
        zoned = os.path.join(work, "zoned.osk")
        raw = os.path.join(work, "raw.osk")
        coarse = os.path.join(work, "coarse.osk")
        passes = os.path.join(work, "passes.osk")
        run("convert", frame, zoned, "--zone-cells", "512", "--passes", "3")
        run("convert", frame, raw, "--bits", "24")
        run("convert", frame, coarse, "--bits", "3", "--passes", "0")
        run("convert", frame, passes, "--passes", "3", "--zone-cells", "0")
        check_worked_example(tiny)
        forms = subprocess.run([osk, "info", "-l", tiny, frame, zoned, raw, coarse, passes],
                               capture_output=True, text=True).stdout
        for form in ("zoned, ", "coded, 3 passes", "raw", "coded, 0 passes", "zlib",
                     "bit planes", "codec by component"):
            check(form in forms, f"no frame holds a record of the form '{form}'")
        for path in (tiny, frame, zoned, raw, coarse, passes):
            check_against_library(path)
    for f in failures:
        print("format reader:", f)
    print("format reader:", "ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


sys.exit(main())
