"""A reader of osk frames written from docs/format.md alone, as someone writing a reader in
another language would: it uses nothing of the library, only Python's struct and zlib and numpy
for the arrays. Section numbers in the comments are those of the document.

read_frame(path) returns a dict: version, layout, mask, transform (12 floats), resolution
(nx, ny, nz), frame_number, step, time, comment, ranges {channel: (min, max)}, the record block
and its records [(channel, first payload word, payload words)], summary [(name, count, mask,
kind)], box, groups [{name, kind, count, channels {k: (method, stored bytes)}}], and where each
tag, chunk, group and particle channel entry starts. decode_channel(frame, k) and
decode_particles(group, k) expand what the file stores.
"""
import struct
import zlib

import numpy as np


class FormatError(Exception):
    pass


class Bytes:
    """Little-endian fields read from a position (section 1)."""

    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise FormatError(f"{n} bytes at {self.at} run past the end ({len(self.data)})")
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def unpack(self, form):
        return struct.unpack("<" + form, self.take(struct.calcsize("<" + form)))

    def i32(self):
        return self.unpack("i")[0]

    def u32(self):
        return self.unpack("I")[0]

    def i64(self):
        return self.unpack("q")[0]

    def f32(self):
        return self.unpack("f")[0]

    def f64(self):
        return self.unpack("d")[0]

    def string(self):
        n = self.i32()
        if n < 0:
            raise FormatError("negative string length")
        return self.take(n).decode("utf-8")


# ---- 3 Trailer, 4 chunk area ---------------------------------------------------------------

def read_trailer(data):
    end = len(data)
    if data[end - 8:] != b"OSKA2MRL":
        return None
    version = struct.unpack_from("<i", data, end - 12)[0]
    if version >= 4:
        offset = struct.unpack_from("<q", data, end - 20)[0]
    else:
        offset = struct.unpack_from("<i", data, end - 16)[0]
        if offset < 0:
            raise FormatError("negative data offset")
    return version, offset


def read_chunks(data, version, offset, frame):
    b = Bytes(data, offset + 4)  # the word at D (13) is never read
    while True:
        at = b.at
        ident = b.i32()
        frame["chunk_at"][ident] = at
        if ident == 9999999:
            return
        size = b.i64() if version >= 4 else b.i32()
        if size < 0 or b.at + size > len(data):
            raise FormatError(f"chunk {ident}: size {size} does not fit")
        start = b.at
        if ident == 1000:
            groups = b.i32()
            frame["summary"] = [(b.string(), b.i32(), b.u32(), b.i32()) for _ in range(groups)]
            frame["box"] = b.unpack("6f")
            frame["chunk_sizes"][ident] = (size, b.at - start)
            if b.i32() != 100000:
                raise FormatError("no separator behind chunk 1000")
            if version <= 2:
                return
            continue
        if ident == 1001:
            frame["comment"] = b.string()
        elif ident == 1002:
            frame["groups"] = read_particle_data(b)
        elif ident == 1003:
            for _ in range(b.i32()):
                channel, lo, hi = b.unpack("iff")
                if channel & 0xFFFFFFFF <= 31:
                    frame["ranges"][channel] = (lo, hi)
        else:
            b.at = start + size
            continue
        frame["chunk_sizes"][ident] = (size, b.at - start)


# ---- 9.3 particle data ---------------------------------------------------------------------

def read_particle_data(b):
    groups = []
    for _ in range(b.i32()):
        group = {"at": b.at, "name": b.string(), "kind": b.i32(), "count": b.i32(),
                 "aux": b.take(8), "channels": {}, "entry_at": {}}
        for _ in range(b.i32()):
            at = b.at
            channel, method, size = b.unpack("iii")
            if not 0 <= channel <= 31:
                raise FormatError(f"particle channel {channel}")
            stored = b.take(size)
            group["entry_at"][channel] = at
            if size:
                group["channels"][channel] = (method, stored)
        groups.append(group)
    return groups


# ---- 5 tag stream, 6 grid --------------------------------------------------------------------

def read_tags(data, frame):
    b = Bytes(data, 4)
    while True:
        at = b.at
        tag = b.i32()
        frame["tag_at"].setdefault(tag, at)
        if tag == 1:
            frame["mask"] = b.u32()
        elif tag == 2:
            frame["transform"] = b.unpack("12f")
        elif tag == 3:
            frame["resolution"] = b.unpack("3i")
            words = b.i32()
            if words < 0:
                raise FormatError("negative record block")
            frame["block_at"] = b.at
            frame["block"] = np.frombuffer(b.take(4 * words), "<i4")
        elif tag == 4:
            frame["frame_number"] = b.i32()
        elif tag == 5:
            frame["step"] = b.f32()
        elif tag == 6:
            b.take(48)
        elif tag == 8:
            frame["time"] = float(b.f32())
        elif tag == 9:
            b.take(4)
            frame["aux_value"] = b.f32()
        elif tag == 10:
            frame["time"], frame["second_time"] = b.f64(), b.f64()
        elif tag == 11:
            b.take(3 * 48 + 8)
        elif tag == 12:
            n = b.u32()
            info = b.take(n)
            if n >= 16:
                frame["time"] = struct.unpack_from("<d", info, 8)[0]
        elif tag in (7, 13):
            raise FormatError("particle blocks of the plain layout are not read here")
        else:
            frame["tags_end"] = b.at
            return


def walk_records(block):
    """(channel, first payload word, payload words) of each record (section 6.3)."""
    records, i, words = [], 0, len(block)
    while i + 2 <= words and block[i + 1] > 0:
        channel, length = int(block[i]), int(block[i + 1])
        if i + 2 + length > words:
            raise FormatError(f"the record at word {i} reaches past the block")
        records.append((channel, i + 2, length))
        i += length + 2
    return records


def read_frame(path):
    data = open(path, "rb").read()
    # What a frame holds before any tag is read (section 5).
    frame = {"mask": 0, "transform": (1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0), "resolution": (0, 0, 0),
             "frame_number": 0, "step": 1 / 30, "time": 0.0, "comment": "", "ranges": {},
             "summary": [], "box": None, "groups": [], "block": np.zeros(0, "<i4"),
             "block_at": None, "tag_at": {}, "chunk_at": {}, "chunk_sizes": {}}
    trailer = read_trailer(data)
    if trailer:
        frame["layout"], (frame["version"], frame["data_offset"]) = "oska2", trailer
        read_chunks(data, frame["version"], frame["data_offset"], frame)
    else:
        frame["layout"], frame["version"] = "plain", None
    if data[:4] != b"OSKA":
        raise FormatError("not a frame")
    read_tags(data, frame)
    frame["records"] = walk_records(frame["block"])
    return frame


# ---- 8 entropy-coded stream ----------------------------------------------------------------

class Bits:
    def __init__(self, data):
        self.data, self.at = data, 0

    def read(self, n):
        value = 0
        for k in range(n):
            byte = self.at >> 3
            if byte >= len(self.data):
                raise FormatError("the stream ends early")
            value |= ((self.data[byte] >> (self.at & 7)) & 1) << k
            self.at += 1
        return value


def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


def build_code(weights, symbols, first, n):
    """The code tree of entries first .. first + n - 1 (section 8.3): a symbol or a pair."""
    if n == 1:
        return symbols[first]
    total = sum(weights[first:first + n])
    half = total // 2
    running, previous, j = 0, 0, 0
    for j in range(n):
        previous = running
        running += weights[first + j]
        if running >= half:
            break
    e = j if half - previous < running - half else j + 1
    if e == 0 or e == n:
        raise FormatError("a split leaves a part empty")
    return (build_code(weights, symbols, first, e), build_code(weights, symbols, first + e, n - e))


def read_stream(data, count, base, runs=True):
    """`count` integers of a stream (sections 8.2 to 8.4)."""
    bits = Bits(data)
    direct = bits.read(8)
    if direct:
        minimum = signed32(bits.read(32))
        def next_value():
            return signed32(bits.read(direct) + minimum)
    else:
        symbols_n = bits.read(32)
        minimum = signed32(bits.read(32))
        weight_bits, value_bits = bits.read(6), bits.read(6)
        weights, symbols, weight = [], [], 0
        for _ in range(symbols_n):
            if bits.read(1):
                weight = bits.read(weight_bits)
            weights.append(weight)
            symbols.append(bits.read(value_bits))
        if not symbols:
            raise FormatError("empty symbol table")
        tree = build_code(weights, symbols, 0, len(symbols))
        def next_value():
            node = tree
            while isinstance(node, tuple):
                node = node[bits.read(1)]
            return signed32(node + minimum)
    out = []
    while len(out) < count:
        v = next_value()
        if not runs or v >= 0:
            out.append(signed32(base + v) if runs else v)
        else:
            if not out or -v > count - len(out) or v == -(1 << 31):
                raise FormatError("invalid run")
            out.extend([out[-1]] * -v)
    return out


# ---- 7 grid channel records ----------------------------------------------------------------

def expand_single(record, dims_n):
    """The values of a single record (7.1); dims_n is 3 for grids, 1 for particles."""
    marker, method = struct.unpack_from("<HB", record, 0)
    if marker != 0xFC01:
        raise FormatError(f"marker {marker:#x}")
    if method == 0:
        n = struct.unpack_from("<i", record, 3)[0]
        return np.frombuffer(record, "<f4", n, 7).astype(np.float32)
    if method == 1:
        n, value = struct.unpack_from("<if", record, 3)
        return np.full(n, value, np.float32)
    if method != 2:
        raise FormatError(f"method {method}")
    dims = struct.unpack_from(f"<{dims_n}i", record, 3)
    at = 3 + 4 * dims_n
    scale, offset, base = struct.unpack_from("<ffi", record, at)
    passes = record[at + 12]
    if 0 < offset < np.float32(1e-20):
        offset = 0.0
    total = int(np.prod(dims))
    ints = np.array(read_stream(record[at + 13:], total, base), np.int64)
    block = ints.reshape(tuple(reversed(dims)))  # dims[0] varies fastest: the last numpy axis
    with np.errstate(over="ignore"):
        block = block.astype(np.int32)
        for p in range(passes, 0, -1):
            for axis in range(dims_n):
                np_axis = dims_n - 1 - axis
                n = dims[axis]
                for i in range(p, n):
                    here = [slice(None)] * dims_n
                    before = [slice(None)] * dims_n
                    here[np_axis], before[np_axis] = i, i - 1
                    block[tuple(here)] = block[tuple(here)] + block[tuple(before)]
    inv = np.float32(1) / np.float32(scale)
    return (block.reshape(-1).astype(np.float32) * inv + np.float32(offset)).astype(np.float32)


def expand_record(record, cells):
    """A grid channel record of either form (7.1, 7.2) as `cells` values."""
    marker = struct.unpack_from("<H", record, 0)[0]
    if marker == 0xFC01:
        return expand_single(record, 3)[:cells]
    if marker != 0xFC02:
        raise FormatError(f"marker {marker:#x}")
    zones = struct.unpack_from("<H", record, 2)[0]
    outs = struct.unpack_from(f"<{zones}i", record, 4)
    ins = struct.unpack_from(f"<{zones}i", record, 4 + 4 * zones)
    start = 4 + 8 * zones
    values = np.zeros(cells, np.float32)
    for out_at, in_at in zip(outs, ins):
        zone = expand_single(record[start + in_at:], 3)
        values[out_at:out_at + len(zone)] = zone
    return values


def decode_channel(frame, channel):
    """Grid channel `channel` as float32 (nz, ny, nx), from its record (or 18's colours)."""
    nx, ny, nz = frame["resolution"]
    cells = nx * ny * nz
    block = frame["block"]
    payload = {}
    for k, at, words in frame["records"]:
        payload.setdefault(k, block[at:at + words].tobytes())
    if channel in (7, 8, 9) and channel not in payload:
        record = payload[18]
        z = struct.unpack_from("<q", record, 0)[0]
        packed = np.frombuffer(zlib.decompress(record[8:8 + z]), np.uint8).reshape(cells, 4)
        values = packed[:, {7: 2, 8: 1, 9: 0}[channel]].astype(np.float32) / np.float32(255)
    else:
        values = expand_record(payload[channel], cells)
    return values.reshape(nz, ny, nx)


# ---- 9 particles -----------------------------------------------------------------------------

WORDS = {0: 3, 1: 3, 2: 1, 3: 1, 4: 3, 5: 1, 6: 0, 7: 0, 8: 0, 9: 1, 10: 2, 11: 1, 12: 1, 13: 1,
         14: 1}


def words_of(channel):
    return WORDS.get(channel, 1)


def decode_particles(group, channel):
    """The decoded form of a particle channel (9.4) as uint32 words (count, words)."""
    method, stored = group["channels"][channel]
    n, w = group["count"], words_of(channel)
    if method == 0:
        raw = stored
    elif method == 1:
        raw = zlib.decompress(stored)
    elif method in (2, 3):
        values = expand_single(stored, 1)
        if method == 3:
            values = values.reshape(w, n).T
        raw = np.ascontiguousarray(values, np.float32).tobytes()
    elif method == 4:
        planes_words = (n + 31) // 32
        planes = np.frombuffer(zlib.decompress(stored), "<u4").reshape(w * 32, planes_words)
        words = np.zeros((n, w), np.uint32)
        i = np.arange(n)
        for k in range(w):
            for b in range(32):
                bit = (planes[k * 32 + b][i // 32] >> (i % 32).astype(np.uint32)) & 1
                words[:, k] |= (bit << b).astype(np.uint32)
        raw = words.tobytes()
    else:
        raise FormatError(f"particle method {method}")
    if len(raw) != n * w * 4:
        raise FormatError(f"channel {channel}: {len(raw)} bytes for {n} particles")
    return np.frombuffer(raw, "<u4").reshape(n, w)
