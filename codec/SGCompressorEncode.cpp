// The writing side of SGCompressor: quantisation, differencing, run folding, the record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

// SSE2 where the target has it, unless built with OSK_NO_SIMD (which compiles and tests the
// plain loops that other targets use).
#if defined(__SSE2__) && !defined(OSK_NO_SIMD)
#define OSK_ENCODE_SSE2 1
#include <emmintrin.h>
#endif

#include "codec/BlockShape.h"
#include "codec/RecordBytes.h"
#include "codec/RecordHeader.h"
#include "codec/SGCompressor.h"
#include "foundations/Allocation.h"
#include "foundations/ChannelBuffers.h"
#include "foundations/Log.h"

namespace {

// foldRuns with `base` taken off every value written (markers stay as they are): equal values
// stay equal, so folding before or after the subtraction gives the same runs.
std::int64_t foldRunsRebased(const std::int32_t* in, std::int32_t* out, std::int64_t count,
                             std::int32_t minRepeats, std::int32_t base) {
    std::int64_t o = 0;
    for (std::int64_t i = 0; i < count;) {
#if defined(OSK_ENCODE_SSE2)
        // Four values none of which equals the next are four stretches of one: written as they
        // are, four at a time (the five are read before the four are written, and o <= i).
        if (i + 5 <= count) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, b)) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o),
                                 _mm_sub_epi32(a, _mm_set1_epi32(base)));
                o += 4;
                i += 4;
                continue;
            }
        }
#endif
        const std::int32_t v = in[i];
        std::int64_t j = i + 1;
        // A marker holds at most 2^31 - 1 copies; a longer stretch goes on as a new one.
#if defined(OSK_ENCODE_SSE2)
        const __m128i same = _mm_set1_epi32(v);
        const std::int64_t stop = std::min(count, i + std::int64_t(INT32_MAX) + 1);
        while (j + 4 <= stop &&
               _mm_movemask_epi8(_mm_cmpeq_epi32(
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + j)), same)) == 0xFFFF)
            j += 4;
#endif
        while (j < count && in[j] == v && j - i <= INT32_MAX) ++j;
        const std::int64_t repeats = j - i - 1;
        const std::int32_t literal = std::int32_t(std::uint32_t(v) - std::uint32_t(base));
        if (repeats >= minRepeats && repeats > 0) {
            out[o++] = literal;
            out[o++] = std::int32_t(-repeats);
        } else {
            for (std::int64_t k = i; k < j; ++k) out[o++] = literal;
        }
        i = j;
    }
    return o;
}

}  // namespace

std::int64_t foldRuns(const std::int32_t* in, std::int32_t* out, std::int64_t count,
                      std::int32_t minRepeats) {
    return foldRunsRebased(in, out, count, minRepeats, 0);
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

// The smallest and largest value, from values[0] on; both 0 once a value is not finite. Among
// equal values the first one seen is kept, which tells only for zeros: the sign of a zero
// minimum (the record's offset) is that of the first zero of the block.
void valueRange(const float* values, std::int64_t total, float& min, float& max) {
    min = max = total > 0 ? values[0] : 0.0f;
    std::int64_t i = 0;
#if defined(OSK_ENCODE_SSE2)
    if (total >= 8) {
        __m128 lo = _mm_set1_ps(values[0]), hi = lo;
        __m128 finite = _mm_setzero_ps();  // v - v is 0 for finite v, NaN otherwise
        for (; i + 4 <= total; i += 4) {
            const __m128 v = _mm_loadu_ps(values + i);
            finite = _mm_or_ps(finite, _mm_sub_ps(v, v));
            lo = _mm_min_ps(lo, v);
            hi = _mm_max_ps(hi, v);
        }
        float l[4], h[4], f[4];
        _mm_storeu_ps(l, lo);
        _mm_storeu_ps(h, hi);
        _mm_storeu_ps(f, finite);
        for (int k = 0; k < 4; ++k) {
            if (f[k] != 0.0f) {
                min = max = 0.0f;
                return;
            }
            min = l[k] < min ? l[k] : min;
            max = h[k] > max ? h[k] : max;
        }
    }
#endif
    for (; i < total; ++i) {
        if (!std::isfinite(values[i])) {
            min = max = 0.0f;
            return;
        }
        if (values[i] < min) min = values[i];
        if (values[i] > max) max = values[i];
    }
    // A zero extreme is the first zero of the block, as the scan one value at a time keeps it.
    for (float* extreme : {&min, &max}) {
        if (*extreme != 0.0f) continue;
        for (std::int64_t k = 0; k < total; ++k)
            if (values[k] == 0.0f) {
                *extreme = values[k];
                break;
            }
    }
}

// q[i] = floor((values[i] - min) * scale + 0.5); false when one leaves 32 bits (a step tiny
// beside the values), since no integer then stands for the value. Four at a time where SSE2 is
// there: the same single-precision operations, and floor from the truncation (exact in the
// range that is kept).
bool quantise(const float* values, std::int64_t total, float min, float scale, std::int32_t* q) {
    std::int64_t i = 0;
#if defined(OSK_ENCODE_SSE2)
    const __m128 min4 = _mm_set1_ps(min), scale4 = _mm_set1_ps(scale), half = _mm_set1_ps(0.5f);
    const __m128 low = _mm_set1_ps(-2147483648.0f), high = _mm_set1_ps(2147483648.0f);
    for (; i + 4 <= total; i += 4) {
        const __m128 r = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(values + i), min4), scale4),
                                    half);
        if (_mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(r, low), _mm_cmplt_ps(r, high))) != 0xF)
            return false;
        __m128i t = _mm_cvttps_epi32(r);
        t = _mm_add_epi32(t, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(t), r)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), t);
    }
#endif
    for (; i < total; ++i) {
        float scaled = (values[i] - min) * scale;
        float rounded = std::floor(scaled + 0.5f);
        if (!(rounded >= -2147483648.0f && rounded < 2147483648.0f)) return false;
        q[i] = std::int32_t(rounded);
    }
    return true;
}

// Differences the integers `passes` times and finds their smallest, base, which the run folding
// takes off every one, so that all are 0 or more; false when their spread leaves 31 bits (a
// negative literal would read as a run).
template <int N>
bool differenceAndFindBase(std::int32_t* q, const std::int64_t* dims, std::int64_t total,
                           int passes, std::int32_t& base) {
    difference<N>(reinterpret_cast<std::uint32_t*>(q), dims, passes);
    base = q[0];
    std::int32_t top = q[0];
    for (std::int64_t i = 1; i < total; ++i) {
        if (q[i] < base) base = q[i];
        if (q[i] > top) top = q[i];
    }
    return std::int64_t(top) - base <= INT32_MAX;
}

// A block of at least two layers with one pass: quantisation and the one differencing pass in
// one sweep over the layers from the last down, while two layers are in cache: layer z - 1 is
// quantised, layer z (quantised one step before) takes it off, then is differenced along x and
// y, and the base is found on the way. The integers are those of quantise and
// differenceAndFindBase (the differences along the three axes commute in 32-bit arithmetic).
// False as they are false.
bool quantiseAndDifferenceOnce(const float* values, const osk::codec::BlockShape<3>& shape,
                               float min, float scale, std::int32_t* q, std::int32_t& base) {
    const std::int64_t x = shape.x, y = shape.y, layer = shape.layer;
    const std::int64_t last = shape.z - 1;
    if (!quantise(values + last * layer, layer, min, scale, q + last * layer)) return false;
    std::int32_t lo = q[last * layer], hi = lo;
    for (std::int64_t z = last; z >= 0; --z) {
        std::uint32_t* __restrict u = reinterpret_cast<std::uint32_t*>(q + z * layer);
        if (z > 0) {
            std::int32_t* below = q + (z - 1) * layer;
            if (!quantise(values + (z - 1) * layer, layer, min, scale, below)) return false;
            const std::uint32_t* __restrict b = reinterpret_cast<const std::uint32_t*>(below);
            for (std::int64_t i = 0; i < layer; ++i) u[i] -= b[i];
        }
        if (x > 1)
            for (std::int64_t r = 0; r < y; ++r) {
                std::uint32_t* line = u + r * x;
                for (std::int64_t i = x - 1; i >= 1; --i) line[i] -= line[i - 1];
            }
        if (y > 1)
            for (std::int64_t r = y - 1; r >= 1; --r) {
                std::uint32_t* __restrict row = u + r * x;
                const std::uint32_t* __restrict above = u + (r - 1) * x;
                for (std::int64_t i = 0; i < x; ++i) row[i] -= above[i];
            }
        const std::int32_t* cur = reinterpret_cast<const std::int32_t*>(u);
        for (std::int64_t i = 0; i < layer; ++i) {
            lo = cur[i] < lo ? cur[i] : lo;
            hi = cur[i] > hi ? cur[i] : hi;
        }
    }
    base = lo;
    return std::int64_t(hi) - lo <= INT32_MAX;
}

// The integers of a block being compressed. A large block's come from whole pages, as channel
// buffers do (ChannelBuffers.h), so that their first touch costs few page faults and a writer
// that compresses channel after channel of one size gets the same pages back from the pool.
struct IntegerBlock {
    explicit IntegerBlock(std::int64_t count) : paged(count * 4 >= osk::kPagedChannelBytes) {
        if (paged)
            values = reinterpret_cast<std::int32_t*>(osk::acquireChannelBuffer(count));
        else
            newArray(values, count);
    }
    ~IntegerBlock() {
        if (paged)
            osk::releaseChannelBuffer(reinterpret_cast<float*>(values));
        else
            releaseArray(values);
    }
    IntegerBlock(const IntegerBlock&) = delete;
    IntegerBlock& operator=(const IntegerBlock&) = delete;
    const bool paged;
    std::int32_t* values = nullptr;
};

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

    IntegerBlock block(total);
    std::int32_t* q = block.values;
    if (!q) {
        logMessage("Can't allocate %d MB for compression", int(4 * total / 1048576));
        return 0;
    }
    const float scale = bits <= 0 ? 1.0f / step : float(std::int64_t(1) << bits) / (max - min);
    std::int32_t base = 0;
    bool ok = false, fused = false;
    if constexpr (N == 3) {
        const osk::codec::BlockShape<3> shape(dims64);
        if (passes == 1 && shape.z > 1) {
            ok = quantiseAndDifferenceOnce(values, shape, min, scale, q, base);
            fused = true;
        }
    }
    if (!fused)
        ok = quantise(values, total, min, scale, q) &&
             differenceAndFindBase<N>(q, dims64, total, passes, base);
    if (!ok) return appendSimpleRecord(osk::codec::kMethodRaw, total, values, 4 * total);
    const std::int64_t count = foldRunsRebased(q, q, total, 4, base);
    return appendCodedRecord(dims, scale, min, base, passes, q, count);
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
