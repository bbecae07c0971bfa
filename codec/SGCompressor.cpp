#include "codec/SGCompressor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "codec/BlockExpansion.h"
#include "codec/RecordBytes.h"
#include "codec/RecordHeader.h"
#include "foundations/Log.h"

using osk::codec::readF32;
using osk::codec::readI32;
using osk::codec::readU16;

using osk::codec::kSingleMarker;
using osk::codec::kZonedMarker;
using osk::codec::readSingleHeader;
using osk::codec::SingleHeader;

template <int N>
bool SGCompressor<N>::decompressSingle(const std::uint8_t* r, std::int64_t bytes, float* out,
                                       std::int64_t outCapacity) {
    SingleHeader<N> h;
    if (!readSingleHeader<N>(r, bytes, h)) return false;
    if (h.values > outCapacity) return false;
    if (h.method == 0) {
        if (h.values > 0) std::memcpy(out, r + 7, std::size_t(h.values) * 4);
        return true;
    }
    if (h.method == 1) {
        float value = osk::codec::readF32(r + 7);
        std::fill(out, out + h.values, value);
        return true;
    }
    if (h.values == 0) return true;

    float offset = h.offset;
    if (offset > 0.0f && offset < 1e-20f) offset = 0.0f;
    const std::int64_t headerBytes = kCodedHeaderBytes;
    if (!coder_.InitDecoder(r + headerBytes, bytes - headerBytes)) return false;
    EntropyCoder::Status status = osk::codec::expandCodedBlock<N>(
        coder_, h.dims, h.values, h.base, h.passes, h.scale, offset, out, scratch_);
    return status == EntropyCoder::Status::complete || status == EntropyCoder::Status::runTooLong;
}

template <int N>
bool SGCompressor<N>::describedValues(const void* record, std::int64_t recordBytes,
                                      std::int64_t& values) {
    values = 0;
    const std::uint8_t* r = static_cast<const std::uint8_t*>(record);
    if (!r || recordBytes < 2) return false;
    if (readU16(r) == kZonedMarker) {
        if (recordBytes < 4) return false;
        std::int64_t zones = readU16(r + 2);
        std::int64_t tablesEnd = 4 + 8 * zones;
        if (tablesEnd > recordBytes) return false;
        for (std::int64_t k = 0; k < zones; ++k) {
            std::int32_t outOffset = readI32(r + 4 + 4 * k);
            std::int32_t inOffset = readI32(r + 4 + 4 * zones + 4 * k);
            if (outOffset < 0 || inOffset < 0 || inOffset >= recordBytes - tablesEnd) continue;
            SingleHeader<N> h;
            if (!readSingleHeader<N>(r + tablesEnd + inOffset, recordBytes - tablesEnd - inOffset,
                                     h))
                continue;
            // A zone may describe more values than any buffer holds: never past INT64_MAX.
            const std::int64_t end =
                h.values > INT64_MAX - outOffset ? INT64_MAX : outOffset + h.values;
            values = std::max(values, end);
        }
        return true;
    }
    SingleHeader<N> h;
    if (!readSingleHeader<N>(r, recordBytes, h)) return false;
    values = h.values;
    return true;
}

template <int N>
bool SGCompressor<N>::Decompress(const void* record, std::int64_t recordBytes, float* out,
                                 std::int64_t outCapacity) {
    const std::uint8_t* r = static_cast<const std::uint8_t*>(record);
    if (!r || recordBytes < 2 || outCapacity < 0 || (!out && outCapacity > 0)) return false;
    if (readU16(r) == kZonedMarker) return decompressZoned(r, recordBytes, out, outCapacity);
    return decompressSingle(r, recordBytes, out, outCapacity);
}

namespace {

struct WrittenSpan {
    std::int64_t offset;
    std::int64_t values;
};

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

template <int N>
bool SGCompressor<N>::decompressZoned(const std::uint8_t* r, std::int64_t recordBytes, float* out,
                                      std::int64_t outCapacity) {
    if (recordBytes < 4) return false;
    const std::int64_t zones = readU16(r + 2);
    const std::int64_t tablesEnd = 4 + 8 * zones;
    if (tablesEnd > recordBytes) return false;
    const std::uint8_t* outTable = r + 4;
    const std::uint8_t* inTable = r + 4 + 4 * zones;
    const std::uint8_t* zoneArea = r + tablesEnd;
    const std::int64_t zoneAreaBytes = recordBytes - tablesEnd;

    // A zone is expanded only when its record starts inside this one and its first value inside
    // out; it may not be another zoned record. Otherwise it fails and writes nothing.
    struct Span {
        const std::uint8_t* in;
        std::int64_t inBytes;
        std::int64_t outOffset;
        std::int64_t values;
    };
    auto zoneSpan = [&](std::int64_t k, Span& s) {
        std::int32_t outOffset = readI32(outTable + 4 * k);
        std::int32_t inOffset = readI32(inTable + 4 * k);
        if (outOffset < 0 || outOffset > outCapacity) return false;
        if (inOffset < 0 || inOffset >= zoneAreaBytes) return false;
        s.in = zoneArea + inOffset;
        s.inBytes = zoneAreaBytes - inOffset;
        s.outOffset = outOffset;
        SingleHeader<N> h;
        if (!readSingleHeader<N>(s.in, s.inBytes, h)) return false;
        s.values = h.values;
        return s.values <= outCapacity - outOffset;
    };

    // The zones that can be expanded, by their first output value. The encoder writes disjoint
    // slabs; a record whose zones overlap is refused, so that a few bytes can never make the
    // decoder expand one stretch of out over and over.
    iArray<Span, std::int64_t> spans;
    for (std::int64_t k = 0; k < zones; ++k) {
        Span s;
        if (zoneSpan(k, s) && !spans.Add(s)) return false;
    }
    std::sort(spans.Data(), spans.Data() + spans.Count(),
              [](const Span& a, const Span& b) { return a.outOffset < b.outOffset; });
    for (std::int64_t i = 1; i < spans.Count(); ++i)
        if (spans[i - 1].outOffset + spans[i - 1].values > spans[i].outOffset) return false;
    // Whatever of out[0, extent) no zone writes (the gaps between zones, and zones that fail) is
    // set to zero afterwards, so out never keeps old memory.
    const std::int64_t extent =
        spans.Count() ? spans[spans.Count() - 1].outOffset + spans[spans.Count() - 1].values : 0;
    iArray<WrittenSpan, std::int64_t> written;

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
            if (zoneSpan(k, s)) {
                zone->zoneIn = s.in;
                zone->zoneInBytes = s.inBytes;
                zone->zoneOut = out + s.outOffset;
                zone->zoneOutCapacity = s.values;  // its own stretch, no further
            } else {
                zone->zoneIn = nullptr;
                zone->zoneInBytes = 0;
                zone->zoneOut = nullptr;
                zone->zoneOutCapacity = 0;
            }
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
            if (decompressSingle(s.in, s.inBytes, out + s.outOffset, s.values) &&
                !written.Add({s.outOffset, s.values}))
                return false;
        }
    }
    zeroUnwritten(out, written, extent);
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
