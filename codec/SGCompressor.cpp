#include "codec/SGCompressor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/BlockExpansion.h"
#include "codec/RecordBytes.h"
#include "codec/RecordHeader.h"
#include "foundations/Log.h"
#include "jobs/TaskPool.h"

using osk::codec::readF32;
using osk::codec::readI32;
using osk::codec::readU16;

using osk::codec::kSingleMarker;
using osk::codec::kZonedMarker;
using osk::codec::readSingleHeader;
using osk::codec::SingleHeader;

template <int N>
bool SGCompressor<N>::decompressSingle(const std::uint8_t* r, std::int64_t bytes, float* out,
                                       std::int64_t outCapacity, std::int64_t wholeOutput) {
    SingleHeader<N> h;
    if (!readSingleHeader<N>(r, bytes, h)) return false;
    if (h.values > outCapacity) return false;
    if (h.method == osk::codec::kMethodRaw) {
        if (h.values > 0)
            std::memcpy(out, r + osk::codec::kRawHeaderBytes, std::size_t(h.values) * 4);
        return true;
    }
    if (h.method == osk::codec::kMethodConstant) {
        float value = osk::codec::readF32(r + osk::codec::kRawHeaderBytes);
        std::fill(out, out + h.values, value);
        return true;
    }
    if (h.values == 0) return true;

    float offset = h.offset;
    if (offset > 0.0f && offset < 1e-20f) offset = 0.0f;
    const std::int64_t headerBytes = osk::codec::codedHeaderBytes(N);
    if (!coder_.InitDecoder(r + headerBytes, bytes - headerBytes, h.values)) return false;
    const bool streaming =
        std::max(wholeOutput, h.values) * std::int64_t(sizeof(float)) >= osk::codec::kStreamingBytes;
    EntropyCoder::Status status = osk::codec::expandCodedBlock<N>(
        coder_, h.dims, h.values, h.base, h.passes, h.scale, offset, out, scratch_, streaming);
    return status == EntropyCoder::Status::complete || status == EntropyCoder::Status::runTooLong;
}

namespace {

// The two tables of a zoned record and the area of zone records behind them.
struct ZoneTables {
    std::int64_t zones = 0;
    const std::uint8_t* outTable = nullptr;  // first output value of each zone
    const std::uint8_t* inTable = nullptr;   // start of each zone's record in the area
    const std::uint8_t* area = nullptr;
    std::int64_t areaBytes = 0;

    // False when the record cannot hold its tables.
    bool read(const std::uint8_t* r, std::int64_t recordBytes) {
        if (recordBytes < 4) return false;
        zones = readU16(r + 2);
        const std::int64_t tablesEnd = 4 + 8 * zones;
        if (tablesEnd > recordBytes) return false;
        outTable = r + 4;
        inTable = r + 4 + 4 * zones;
        area = r + tablesEnd;
        areaBytes = recordBytes - tablesEnd;
        return true;
    }

    // Zone k's record (the bytes from its start to the area's end) and first output value;
    // false when an offset is negative or the record starts outside the area.
    bool zone(std::int64_t k, const std::uint8_t*& in, std::int64_t& inBytes,
              std::int64_t& outOffset) const {
        const std::int32_t out = readI32(outTable + 4 * k);
        const std::int32_t at = readI32(inTable + 4 * k);
        if (out < 0 || at < 0 || at >= areaBytes) return false;
        in = area + at;
        inBytes = areaBytes - at;
        outOffset = out;
        return true;
    }
};

// A zone that can be expanded: its record starts inside the zoned one and its values lie
// inside out; it may not be another zoned record.
struct Span {
    const std::uint8_t* in;
    std::int64_t inBytes;
    std::int64_t outOffset;
    std::int64_t values;
};

template <int N>
bool zoneSpan(const ZoneTables& tables, std::int64_t k, std::int64_t outCapacity, Span& s) {
    if (!tables.zone(k, s.in, s.inBytes, s.outOffset) || s.outOffset > outCapacity) return false;
    SingleHeader<N> h;
    if (!readSingleHeader<N>(s.in, s.inBytes, h)) return false;
    s.values = h.values;
    return s.values <= outCapacity - s.outOffset;
}

// The zones that can be expanded, by their first output value. The encoder writes disjoint
// slabs; a record whose zones overlap is refused (false), so that a few bytes can never make
// the decoder expand one stretch of out over and over.
template <int N>
bool expandableZones(const ZoneTables& tables, std::int64_t outCapacity,
                     iArray<Span, std::int64_t>& spans) {
    for (std::int64_t k = 0; k < tables.zones; ++k) {
        Span s;
        if (zoneSpan<N>(tables, k, outCapacity, s) && !spans.Add(s)) return false;
    }
    std::sort(spans.Data(), spans.Data() + spans.Count(),
              [](const Span& a, const Span& b) { return a.outOffset < b.outOffset; });
    for (std::int64_t i = 1; i < spans.Count(); ++i)
        if (spans[i - 1].outOffset + spans[i - 1].values > spans[i].outOffset) return false;
    return true;
}

using WrittenSpan = osk::codec::WrittenSpan;

// Sets to zero every value of out[0, extent) outside the written spans.
void zeroUnwritten(float* out, iArray<WrittenSpan, std::int64_t>& written, std::int64_t extent) {
    std::sort(written.Data(), written.Data() + written.Count(),
              [](const WrittenSpan& a, const WrittenSpan& b) { return a.offset < b.offset; });
    std::int64_t at = 0;
    for (std::int64_t i = 0; i < written.Count(); ++i) {
        const WrittenSpan& w = written[i];
        if (w.offset > at) std::memset(out + at, 0, std::size_t(w.offset - at) * sizeof(float));
        if (w.offset + w.values > at) at = w.offset + w.values;
    }
    if (extent > at) std::memset(out + at, 0, std::size_t(extent - at) * sizeof(float));
}

}  // namespace

namespace {

// Calls visit(header, outOffset) with the header of a single record, or of each zone of a zoned
// record whose header can be read. False when the record's own header or tables cannot be.
template <int N, class Visit>
bool visitHeaders(const std::uint8_t* r, std::int64_t recordBytes, Visit visit) {
    if (!r || recordBytes < 2) return false;
    if (readU16(r) == kZonedMarker) {
        ZoneTables tables;
        if (!tables.read(r, recordBytes)) return false;
        for (std::int64_t k = 0; k < tables.zones; ++k) {
            const std::uint8_t* in = nullptr;
            std::int64_t inBytes = 0, outOffset = 0;
            SingleHeader<N> h;
            if (tables.zone(k, in, inBytes, outOffset) && readSingleHeader<N>(in, inBytes, h))
                visit(h, outOffset);
        }
        return true;
    }
    SingleHeader<N> h;
    if (!readSingleHeader<N>(r, recordBytes, h)) return false;
    visit(h, std::int64_t(0));
    return true;
}

}  // namespace

template <int N>
bool SGCompressor<N>::describedValues(const void* record, std::int64_t recordBytes,
                                      std::int64_t& values) {
    values = 0;
    return visitHeaders<N>(static_cast<const std::uint8_t*>(record), recordBytes,
                           [&](const SingleHeader<N>& h, std::int64_t outOffset) {
                               // A zone may describe more values than any buffer holds: never
                               // past INT64_MAX.
                               const std::int64_t end = h.values > INT64_MAX - outOffset
                                                            ? INT64_MAX
                                                            : outOffset + h.values;
                               values = std::max(values, end);
                           });
}

template <int N>
bool SGCompressor<N>::quantisationStep(const void* record, std::int64_t recordBytes, float& step) {
    step = 0.0f;
    return visitHeaders<N>(static_cast<const std::uint8_t*>(record), recordBytes,
                           [&](const SingleHeader<N>& h, std::int64_t) {
                               if (h.method == 2 && h.scale > 0.0f && std::isfinite(h.scale))
                                   step = std::max(step, 1.0f / h.scale);
                           });
}

template <int N>
bool SGCompressor<N>::Decompress(const void* record, std::int64_t recordBytes, float* out,
                                 std::int64_t outCapacity) {
    const std::uint8_t* r = static_cast<const std::uint8_t*>(record);
    if (!r || recordBytes < 2 || outCapacity < 0 || (!out && outCapacity > 0)) return false;
    if (readU16(r) == kZonedMarker) return decompressZoned(r, recordBytes, out, outCapacity);
    return decompressSingle(r, recordBytes, out, outCapacity, 0);
}

template <int N>
bool SGCompressor<N>::decompressZoned(const std::uint8_t* r, std::int64_t recordBytes, float* out,
                                      std::int64_t outCapacity) {
    ZoneTables tables;
    if (!tables.read(r, recordBytes)) return false;
    iArray<Span, std::int64_t> spans;
    if (!expandableZones<N>(tables, outCapacity, spans)) return false;
    // Whatever of out[0, extent) no zone writes (the gaps between zones, and zones that fail) is
    // set to zero afterwards, so out never keeps old memory.
    const std::int64_t extent =
        spans.Count() ? spans[spans.Count() - 1].outOffset + spans[spans.Count() - 1].values : 0;
    iArray<WrittenSpan, std::int64_t> written;

    const std::int64_t zones = tables.zones;
    osk::jobs::TaskPool* pool = osk::jobs::taskPool();
    if (pool && pool->threadCount() > 1 && spans.Count() > 1) {
        if (!decompressOnPool(*pool, spans.Data(), spans.Count(), extent, out, written))
            return false;
        zeroUnwritten(out, written, extent);
        return true;
    }
    ZUtils::ThreadManager* manager =
        this->manager() ? this->manager() : ZUtils::currentThreadManager();
    bool threaded = manager && zones <= kMaxParallelZones;
    if (threaded || !manager) {
        if (!firstJob() || jobCountNow() != zones) init(std::int32_t(zones));
    }
    threaded = threaded && this->manager() && jobCountNow() == zones && zones > 0;

    if (threaded) {
        std::int64_t k = 0;
        for (Job* job = firstJob(); job; job = job->next, ++k) {
            Zone* zone = static_cast<Zone*>(job);
            Span s;
            const bool valid = zoneSpan<N>(tables, k, outCapacity, s);
            zone->zoneIn = valid ? s.in : nullptr;
            zone->zoneInBytes = valid ? s.inBytes : 0;
            zone->zoneOut = valid ? out + s.outOffset : nullptr;
            zone->zoneOutCapacity = valid ? s.values : 0;  // its own stretch, no further
        }
        runJobs(1, nullptr);
        for (Job* job = firstJob(); job; job = job->next) {
            Zone* zone = static_cast<Zone*>(job);
            // Cannot tell what was written: the record does not decode.
            if (zone->zoneResult && !written.Add({zone->zoneOut - out, zone->zoneOutCapacity}))
                return false;
        }
    } else {
        for (std::int64_t i = 0; i < spans.Count(); ++i) {
            const Span& s = spans[i];
            if (decompressSingle(s.in, s.inBytes, out + s.outOffset, s.values, extent) &&
                !written.Add({s.outOffset, s.values}))
                return false;
        }
    }
    zeroUnwritten(out, written, extent);
    return true;
}

// The zones on the task pool: one lane per thread that can help, each with a compressor of its
// own (the first is this one, whose tables are kept), taking the next zone until none is left,
// so that zones of different cost spread evenly.
template <int N>
bool SGCompressor<N>::decompressOnPool(osk::jobs::TaskPool& pool, const void* zoneSpans,
                                       std::int64_t count, std::int64_t extent, float* out,
                                       iArray<WrittenSpan, std::int64_t>& written) {
    const Span* spans = static_cast<const Span*>(zoneSpans);
    const std::int64_t lanes = std::min<std::int64_t>(count, pool.threadCount());
    SGCompressor<N>* helpers = new (std::nothrow) SGCompressor<N>[std::size_t(lanes - 1)];
    if (!helpers) return false;
    iArray<char, std::int64_t> ok;
    if (!ok.SetSize(count, nullptr, true)) {
        delete[] helpers;
        return false;
    }
    std::atomic<std::int64_t> next{0};
    pool.forEach(lanes, [&](std::int64_t lane) {
        SGCompressor<N>& codec = lane == 0 ? *this : helpers[lane - 1];
        for (std::int64_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            const Span& z = spans[i];
            ok[i] = codec.decompressSingle(z.in, z.inBytes, out + z.outOffset, z.values, extent)
                        ? 1
                        : 0;
        }
    });
    delete[] helpers;
    for (std::int64_t i = 0; i < count; ++i)
        if (ok[i] && !written.Add({spans[i].outOffset, spans[i].values})) return false;
    return true;
}

template <int N>
void SGCompressor<N>::doJob(Job* job) {
    Zone* zone = static_cast<Zone*>(job);
    if (job->mode == 1) {
        zone->zoneResult =
            zone->zoneIn && zone->compressor.Decompress(zone->zoneIn, zone->zoneInBytes,
                                                        zone->zoneOut, zone->zoneOutCapacity);
    } else if (job->mode == 0) {
        zone->zoneResult =
            zone->zoneOut && zone->compressor.Compress(zone->zoneOut, zone->dims, zone->bits,
                                                       zone->step, zone->passes) > 0;
    }
}

template <int N>
Job* SGCompressor<N>::newJob() {
    return new (std::nothrow) Zone();
}

template <int N>
bool SGCompressor<N>::appendOutput(const void* bytes, std::int64_t n) {
    if (n <= 0) return true;
    std::int64_t at = output.Count();
    if (!output.SetSize(at + n)) return false;
    std::memcpy(output.Data() + at, bytes, std::size_t(n));
    return true;
}

template class SGCompressor<1>;
template class SGCompressor<3>;
