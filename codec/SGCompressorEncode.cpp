// The writing side of SGCompressor: quantisation, differencing, run folding, the record.
#include <cmath>
#include <cstring>

#include "codec/BlockShape.h"
#include "codec/RecordBytes.h"
#include "codec/RecordHeader.h"
#include "codec/SGCompressor.h"
#include "foundations/Allocation.h"
#include "foundations/Log.h"

std::int64_t foldRuns(const std::int32_t* in, std::int32_t* out, std::int64_t count,
                      std::int32_t minRepeats) {
    std::int64_t o = 0;
    for (std::int64_t i = 0; i < count;) {
        const std::int32_t v = in[i];
        std::int64_t j = i + 1;
        // A marker holds at most 2^31 - 1 copies; a longer stretch goes on as a new one.
        while (j < count && in[j] == v && j - i <= INT32_MAX) ++j;
        const std::int64_t repeats = j - i - 1;
        if (repeats >= minRepeats && repeats > 0) {
            out[o++] = v;
            out[o++] = std::int32_t(-repeats);
        } else {
            for (std::int64_t k = i; k < j; ++k) out[o++] = v;
        }
        i = j;
    }
    return o;
}

namespace {

template <int N>
void difference(std::uint32_t* v, const std::int64_t* dims, int passes) {
    const osk::codec::BlockShape<N> shape(dims);
    const std::int64_t d0 = shape.x, d1 = shape.y, d2 = shape.z, layer = shape.layer;
    for (int p = 0; p < passes; ++p) {
        for (std::int64_t r = 0; r < d1 * d2 && p + 1 < d0; ++r) {
            std::uint32_t* line = v + r * d0;
            for (std::int64_t i = d0 - 1; i >= p + 1; --i) line[i] -= line[i - 1];
        }
        for (std::int64_t z = 0; N == 3 && z < d2 && p + 1 < d1; ++z) {
            std::uint32_t* base = v + z * layer;
            for (std::int64_t y = d1 - 1; y >= p + 1; --y)
                for (std::int64_t x = 0; x < d0; ++x) base[y * d0 + x] -= base[(y - 1) * d0 + x];
        }
        for (std::int64_t z = d2 - 1; N == 3 && z >= p + 1; --z)
            for (std::int64_t i = 0; i < layer; ++i) v[z * layer + i] -= v[(z - 1) * layer + i];
    }
}

// The number of values of a block of dims; false when a dimension is negative or the block
// holds more than 2^31 - 1 values.
template <int N>
bool blockValues(const std::int32_t* dims, std::int64_t* dims64, std::int64_t& total) {
    total = 1;
    for (int a = 0; a < N; ++a) {
        if (dims[a] < 0) return false;
        dims64[a] = dims[a];
        total *= dims[a];
        if (total > INT32_MAX) return false;
    }
    return true;
}

// The smallest and largest value, from values[0] on; both 0 once a value is not finite.
void valueRange(const float* values, std::int64_t total, float& min, float& max) {
    min = max = total > 0 ? values[0] : 0.0f;
    for (std::int64_t i = 0; i < total; ++i) {
        if (!std::isfinite(values[i])) {
            min = max = 0.0f;
            return;
        }
        if (values[i] < min) min = values[i];
        if (values[i] > max) max = values[i];
    }
}

// q[i] = floor((values[i] - min) * scale + 0.5); false when one leaves 32 bits (a step tiny
// beside the values), since no integer then stands for the value.
bool quantise(const float* values, std::int64_t total, float min, float scale, std::int32_t* q) {
    for (std::int64_t i = 0; i < total; ++i) {
        float scaled = (values[i] - min) * scale;
        float rounded = std::floor(scaled + 0.5f);
        if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) return false;
        q[i] = std::int32_t(rounded);
    }
    return true;
}

// Differences the integers `passes` times and takes their smallest, base, off every one, so that
// all are 0 or more; false when their spread then leaves 31 bits (a negative literal would read
// as a run).
template <int N>
bool differenceAndRebase(std::int32_t* q, const std::int64_t* dims, std::int64_t total, int passes,
                         std::int32_t& base) {
    difference<N>(reinterpret_cast<std::uint32_t*>(q), dims, passes);
    base = q[0];
    std::int32_t top = q[0];
    for (std::int64_t i = 1; i < total; ++i) {
        if (q[i] < base) base = q[i];
        if (q[i] > top) top = q[i];
    }
    if (std::int64_t(top) - base > INT32_MAX) return false;
    for (std::int64_t i = 0; i < total; ++i) q[i] -= base;
    return true;
}

}  // namespace

template <int N>
std::int64_t SGCompressor<N>::Compress(const float* values, const std::int32_t* dims,
                                       std::int32_t bits, float step, std::int32_t passes) {
    output.SetSize(100000);
    output.SetSize(0);
    std::int64_t total = 0;
    std::int64_t dims64[N];
    if (!blockValues<N>(dims, dims64, total) || (total > 0 && !values)) return 0;
    passes = passes < 0 ? 0 : (passes > 255 ? 255 : passes);
    if (bits >= 20) return appendSimpleRecord(osk::codec::kMethodRaw, total, values, 4 * total);

    float min = 0.0f, max = 0.0f;
    valueRange(values, total, min, max);
    if (std::fabs(min - max) < 1e-20f) {
        std::uint8_t value[4];
        osk::codec::writeF32(value, min);
        return appendSimpleRecord(osk::codec::kMethodConstant, total, value, 4);
    }

    std::int32_t* q = nullptr;
    if (!newArray(q, total)) {
        logMessage("Can't allocate %d MB for compression", int(4 * total / 1048576));
        return 0;
    }
    const float scale = bits <= 0 ? 1.0f / step : float(std::int64_t(1) << bits) / (max - min);
    std::int32_t base = 0;
    if (!quantise(values, total, min, scale, q) ||
        !differenceAndRebase<N>(q, dims64, total, passes, base)) {
        delete[] q;
        return appendSimpleRecord(osk::codec::kMethodRaw, total, values, 4 * total);
    }
    const std::int64_t count = foldRuns(q, q, total, 4);
    const std::int64_t length = appendCodedRecord(dims, scale, min, base, passes, q, count);
    delete[] q;
    return length;
}

template <int N>
std::int64_t SGCompressor<N>::appendSimpleRecord(int method, std::int64_t values,
                                                 const void* payload, std::int64_t payloadBytes) {
    std::uint8_t head[osk::codec::kRawHeaderBytes];
    osk::codec::writeU16(head, osk::codec::kSingleMarker);
    head[2] = std::uint8_t(method);
    osk::codec::writeU32(head + 3, std::uint32_t(values));
    if (!appendOutput(head, sizeof(head)) || !appendOutput(payload, payloadBytes)) return 0;
    return output.Count();
}

template <int N>
std::int64_t SGCompressor<N>::appendCodedRecord(const std::int32_t* dims, float scale, float offset,
                                                std::int32_t base, int passes,
                                                const std::int32_t* ints, std::int64_t count) {
    std::uint8_t head[osk::codec::codedHeaderBytes(N)];
    osk::codec::writeU16(head, osk::codec::kSingleMarker);
    head[2] = osk::codec::kMethodCoded;
    std::uint8_t* p = head + 3;
    for (int a = 0; a < N; ++a, p += 4) osk::codec::writeU32(p, std::uint32_t(dims[a]));
    osk::codec::writeF32(p, scale);
    osk::codec::writeF32(p + 4, offset);
    osk::codec::writeU32(p + 8, std::uint32_t(base));
    p[12] = std::uint8_t(passes);
    bool ok = appendOutput(head, sizeof(head));
    EntropyCoder coder;
    std::int64_t streamBytes = coder.Encode(ints, std::uint64_t(count));
    // A record without its stream would not decode: a failed Encode fails the record.
    if (ok) ok = streamBytes > 0 && appendOutput(coder.outputBytes().Data(), streamBytes);
    if (!ok) output.SetSize(0);
    return ok ? output.Count() : 0;
}

template std::int64_t SGCompressor<1>::Compress(const float*, const std::int32_t*, std::int32_t,
                                                float, std::int32_t);
template std::int64_t SGCompressor<3>::Compress(const float*, const std::int32_t*, std::int32_t,
                                                float, std::int32_t);
template std::int64_t SGCompressor<1>::appendSimpleRecord(int, std::int64_t, const void*,
                                                          std::int64_t);
template std::int64_t SGCompressor<3>::appendSimpleRecord(int, std::int64_t, const void*,
                                                          std::int64_t);
template std::int64_t SGCompressor<1>::appendCodedRecord(const std::int32_t*, float, float,
                                                         std::int32_t, int, const std::int32_t*,
                                                         std::int64_t);
template std::int64_t SGCompressor<3>::appendCodedRecord(const std::int32_t*, float, float,
                                                         std::int32_t, int, const std::int32_t*,
                                                         std::int64_t);
