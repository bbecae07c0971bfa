/*
 * Compresses float arrays into codec records. A large grid is cut along its last dimension into
 * slabs that are compressed in parallel, each a complete record, and joined behind a table of
 * start cells and byte offsets. Small grids, and those whose numbers would not fit the table,
 * become a single record instead. The result replaces the contents of the output array.
 */
#include "cachefile/CodecRecord.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "codec/RecordBytes.h"
#include "codec/RecordHeader.h"
#include "codec/SGCompressor.h"
#include "jobs/TaskPool.h"

bool appendBytes(ByteArray& out, const void* bytes, std::int64_t n) {
    if (n <= 0) return true;
    std::int64_t at = out.Count();
    // Relies on SetSize keeping the bytes already present.
    if (!out.SetSize(at + n)) return false;
    std::memcpy(out.Data() + at, bytes, static_cast<std::size_t>(n));
    return true;
}

template <int N>
bool encodeCodecRecord(const float* values, const std::int32_t (&dims)[N],
                       const CodecSettings& settings, ByteArray& out) {
    // Emptied first, so a failed compression does not leave an earlier record behind.
    out.SetSize(0);
    SGCompressor<N> codec;
    if (codec.Compress(values, dims, settings.bits, settings.step, settings.passes) <= 0)
        return false;
    const ByteArray& record = codec.outputBytes();
    if (!appendBytes(out, record.Data(), record.Count())) return false;
    return true;
}

namespace {

// The range of the finite values (NaN and infinities are skipped); false when there is none.
bool finiteBounds(const float* values, std::int64_t n, float& lo, float& hi) {
    bool any = false;
    for (std::int64_t i = 0; i < n; ++i) {
        const float v = values[i];
        if (!std::isfinite(v)) continue;
        if (!any) {
            // The first finite value seeds both bounds; without one, lo and hi stay as the caller
            // set them.
            lo = hi = v;
            any = true;
        } else {
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
        }
    }
    return any;
}

}  // namespace

bool encodeGridRecord(const float* values, const std::int32_t (&dims)[3],
                      const CodecSettings& settings, ByteArray& out) {
    out.SetSize(0);
    const std::int64_t layer = std::int64_t(dims[0]) * dims[1];
    if (settings.zoneCells <= 0 || layer <= 0 || dims[2] <= 1 ||
        layer * dims[2] < 2 * settings.zoneCells)
        return encodeCodecRecord<3>(values, dims, settings, out);
    // Slabs consist of whole layers, at least one. A 100 x 100 x 50 grid with zoneCells 65536 has
    // layers of 10000 cells, so 6 per zone and (50 + 5) / 6 = 9 zones, the last with 2 layers.
    const std::int64_t layersPerZone =
        settings.zoneCells >= layer ? settings.zoneCells / layer : 1;
    const std::int64_t zones = (dims[2] + layersPerZone - 1) / layersPerZone;
    if (zones < 2 || zones > 0xFFFF || layer * dims[2] > INT32_MAX)
        return encodeCodecRecord<3>(values, dims, settings, out);

    // One step for every slab: what a single record of the channel would use.
    int bits = settings.bits;
    float step = settings.step;
    // Left to themselves, slabs would derive different steps from their own ranges. A range of 8
    // at 10 bits gives 8 / 1024 = 0.0078125, and bits becomes 0 so that this step applies. With no
    // finite values or a tiny range, the settings pass through unchanged.
    if (bits >= 1 && bits < 20) {
        float lo = 0.0f, hi = 0.0f;
        if (finiteBounds(values, layer * dims[2], lo, hi) && hi - lo > 1e-20f) {
            const float range = hi - lo;
            step = range / std::ldexp(1.0f, bits);
            bits = 0;
        }
    }

    std::vector<ByteArray> slabs;
    try {
        slabs.resize(std::size_t(zones));
    } catch (...) {
        return false;
    }
    // Not vector<bool>, whose neighbouring flags share a byte and would race when tasks set them
    // at once.
    std::vector<char> ok(std::size_t(zones), 0);
    // A task writes just its own slab and flag, so no lock is needed.
    osk::jobs::parallelFor(zones, [&](std::int64_t k) {
        const std::int64_t z0 = k * layersPerZone;
        const std::int64_t z1 = std::min<std::int64_t>(dims[2], z0 + layersPerZone);
        const std::int32_t slabDims[3] = {dims[0], dims[1], std::int32_t(z1 - z0)};
        CodecSettings slab = settings;
        slab.bits = bits;
        slab.step = step;
        ok[std::size_t(k)] = encodeCodecRecord<3>(values + z0 * layer, slabDims, slab,
                                                  slabs[std::size_t(k)]);
    });
    // Marker and zone count take 2 bytes each, and a zone adds two 4-byte entries: 9 zones put 76
    // bytes before the first record.
    std::int64_t bytes = 4 + 8 * zones;
    for (std::int64_t k = 0; k < zones; ++k) {
        if (!ok[std::size_t(k)]) return false;
        bytes += slabs[std::size_t(k)].Count();
    }
    if (bytes - (4 + 8 * zones) > INT32_MAX) return encodeCodecRecord<3>(values, dims, settings, out);
    if (!out.SetSize(bytes)) return false;
    auto* r = reinterpret_cast<std::uint8_t*>(out.Data());
    osk::codec::writeU16(r, osk::codec::kZonedMarker);
    osk::codec::writeU16(r + 2, std::uint16_t(zones));
    std::int64_t at = 0;
    std::uint8_t* area = r + 4 + 8 * zones;
    for (std::int64_t k = 0; k < zones; ++k) {
        // Start cells count grid values, so zone 2 of the example starts at 2 * 6 * 10000 =
        // 120000. The offsets below count bytes from the end of the table, so the first is 0.
        osk::codec::writeU32(r + 4 + 4 * k, std::uint32_t(k * layersPerZone * layer));
        osk::codec::writeU32(r + 4 + 4 * zones + 4 * k, std::uint32_t(at));
        const ByteArray& slab = slabs[std::size_t(k)];
        std::memcpy(area + at, slab.Data(), std::size_t(slab.Count()));
        at += slab.Count();
    }
    return true;
}

// The template's body is in this source file, so another dimension needs its own instantiation
// here for callers elsewhere to link.
template bool encodeCodecRecord<1>(const float*, const std::int32_t (&)[1], const CodecSettings&,
                                   ByteArray&);
template bool encodeCodecRecord<3>(const float*, const std::int32_t (&)[3], const CodecSettings&,
                                   ByteArray&);
