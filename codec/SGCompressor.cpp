#include "codec/SGCompressor.h"

#include <algorithm>
#include <cstring>

#include "codec/BlockShape.h"
#include "codec/RecordBytes.h"
#include "foundations/Log.h"

using osk::codec::readF32;
using osk::codec::readI32;
using osk::codec::readU16;

namespace {

constexpr std::uint16_t kSingleMarker = 0xFC01;
constexpr std::uint16_t kZonedMarker = 0xFC02;

// The header of a single record, checked against the record's bytes and an output size.
template <int N>
struct SingleHeader {
    int method = -1;
    std::int64_t values = 0;  // floats the record fills
    std::int64_t dims[N] = {};
    float scale = 0.0f;
    float offset = 0.0f;
    std::int32_t base = 0;
    int passes = 0;
};

// False for an unknown method, a header cut short, a negative count or dims, or raw values
// beyond the record. `values` may exceed any output: the caller compares it with its own.
template <int N>
bool readSingleHeader(const std::uint8_t* r, std::int64_t bytes, SingleHeader<N>& h) {
    if (bytes < 3 || readU16(r) != kSingleMarker) return false;
    h.method = r[2];
    switch (h.method) {
        case 0:
        case 1: {
            if (bytes < (h.method == 0 ? 7 : 11)) return false;
            std::int32_t count = readI32(r + 3);
            if (count < 0) return false;
            h.values = count;
            if (h.method == 0 && (bytes - 7) / 4 < count) return false;
            return true;
        }
        case 2: {
            if (bytes < SGCompressor<N>::kCodedHeaderBytes) return false;
            const std::uint8_t* p = r + 3;
            std::int64_t total = 1;
            bool huge = false;
            for (int a = 0; a < N; ++a, p += 4) {
                std::int32_t d = readI32(p);
                if (d < 0) return false;
                h.dims[a] = d;
            }
            for (int a = 0; a < N; ++a) {
                if (h.dims[a] == 0) {
                    total = 0;
                    huge = false;
                    break;
                }
                if (total > INT64_MAX / h.dims[a]) huge = true;
                if (!huge) total *= h.dims[a];
            }
            // A block beyond 2^63 values fits no output: its size saturates and the caller's
            // comparison with its room refuses it.
            if (huge) total = INT64_MAX;
            h.values = total;
            h.scale = readF32(p);
            h.offset = readF32(p + 4);
            h.base = readI32(p + 8);
            h.passes = p[12];
            return true;
        }
        default:
            return false;
    }
}

// Integration: pass p (highest first) adds to every integer from index p of each line the one
// before it, along every axis; sums wrap in 32 bits. Lines along the outer axes are processed a
// whole row (or layer) at a time.
template <int N>
void integrate(std::uint32_t* v, const std::int64_t* dims, int passes) {
    const osk::codec::BlockShape<N> shape(dims);
    const std::int64_t d0 = shape.x, d1 = shape.y, d2 = shape.z, layer = shape.layer;
    const std::int64_t rows = shape.rows;
    for (int p = passes; p >= 1; --p) {
        if (p < d0) {
            for (std::int64_t r = 0; r < rows; ++r) {
                std::uint32_t* line = v + r * d0;
                for (std::int64_t i = p; i < d0; ++i) line[i] += line[i - 1];
            }
        }
        if (N == 3 && p < d1) {
            for (std::int64_t z = 0; z < d2; ++z) {
                std::uint32_t* base = v + z * layer;
                for (std::int64_t y = p; y < d1; ++y) {
                    std::uint32_t* row = base + y * d0;
                    const std::uint32_t* prev = row - d0;
                    for (std::int64_t x = 0; x < d0; ++x) row[x] += prev[x];
                }
            }
        }
        if (N == 3 && p < d2) {
            for (std::int64_t z = p; z < d2; ++z) {
                std::uint32_t* cur = v + z * layer;
                const std::uint32_t* prev = cur - layer;
                for (std::int64_t i = 0; i < layer; ++i) cur[i] += prev[i];
            }
        }
    }
}

// out[i] = float(int) * inv + offset, the product rounded to single precision before the sum.
void convert(float* out, std::int64_t count, float inv, float offset) {
    const std::int32_t* ints = reinterpret_cast<const std::int32_t*>(out);
    for (std::int64_t i = 0; i < count; ++i) {
        float product = static_cast<float>(ints[i]) * inv;
        out[i] = product + offset;
    }
}

template <int N>
bool decompressSingle(const std::uint8_t* r, std::int64_t bytes, float* out,
                      std::int64_t outCapacity) {
    SingleHeader<N> h;
    if (!readSingleHeader<N>(r, bytes, h)) return false;
    if (h.values > outCapacity) return false;
    if (h.method == 0) {
        if (h.values > 0) std::memcpy(out, r + 7, std::size_t(h.values) * 4);
        return true;
    }
    if (h.method == 1) {
        float value = readF32(r + 7);
        std::fill(out, out + h.values, value);
        return true;
    }
    if (h.values == 0) return true;

    float offset = h.offset;
    if (offset > 0.0f && offset < 1e-20f) offset = 0.0f;

    EntropyCoder coder;
    const std::int64_t headerBytes = SGCompressor<N>::kCodedHeaderBytes;
    if (!coder.InitDecoder(r + headerBytes, bytes - headerBytes)) return false;
    std::int32_t* ints = reinterpret_cast<std::int32_t*>(out);
    EntropyCoder::Status status = coder.DecodeAndExpand(ints, h.values, h.base);
    integrate<N>(reinterpret_cast<std::uint32_t*>(out), h.dims, h.passes);
    float inv = 1.0f / h.scale;
    convert(out, h.values, inv, offset);
    return status == EntropyCoder::Status::complete || status == EntropyCoder::Status::runTooLong;
}

}  // namespace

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
            values = std::max(values, outOffset + h.values);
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
    return decompressSingle<N>(r, recordBytes, out, outCapacity);
}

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

    ZUtils::ThreadManager* manager =
        this->manager() ? this->manager() : ZUtils::currentThreadManager();
    bool threaded = manager && zones <= kMaxParallelZones;
    if (threaded || !manager) {
        if (!firstJob() || jobCountNow() != zones) init(std::int32_t(zones));
    }
    threaded = threaded && this->manager() && jobCountNow() == zones && zones > 0;

    if (threaded) {
        // Parallel zones must not overlap in out: check their stretches first, and take the
        // sequential path (the same result, in table order) when they do.
        iArray<Span, std::int64_t> spans;
        iArray<std::int64_t, std::int64_t> valid;
        if (!spans.SetSize(zones, nullptr, true)) threaded = false;
        for (std::int64_t k = 0; threaded && k < zones; ++k)
            if (zoneSpan(k, spans[k]) && !valid.Add(k)) threaded = false;
        if (threaded) {
            std::sort(valid.Data(), valid.Data() + valid.Count(),
                      [&](std::int64_t a, std::int64_t b) {
                          return spans[a].outOffset < spans[b].outOffset;
                      });
            for (std::int64_t i = 1; i < valid.Count(); ++i) {
                const Span& before = spans[valid[i - 1]];
                if (before.outOffset + before.values > spans[valid[i]].outOffset) threaded = false;
            }
        }
        if (threaded) {
            std::int64_t k = 0;
            for (Job* job = firstJob(); job; job = job->next, ++k) {
                Zone* zone = static_cast<Zone*>(job);
                Span s;
                if (zoneSpan(k, s)) {
                    zone->zoneIn = s.in;
                    zone->zoneInBytes = s.inBytes;
                    zone->zoneOut = out + s.outOffset;
                    zone->zoneOutCapacity = outCapacity - s.outOffset;
                } else {
                    zone->zoneIn = nullptr;
                    zone->zoneInBytes = 0;
                    zone->zoneOut = nullptr;
                    zone->zoneOutCapacity = 0;
                }
            }
            runJobs(1, nullptr);
            return true;
        }
    }
    for (std::int64_t k = 0; k < zones; ++k) {
        Span s;
        if (zoneSpan(k, s)) decompressSingle<N>(s.in, s.inBytes, out + s.outOffset, s.values);
    }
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
