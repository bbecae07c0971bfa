#include "codec/BlockExpansion.h"

#include <algorithm>
#include <cstring>

// SSE2 where the target has it, unless built with OSK_NO_SIMD (which compiles and tests the
// plain loops below that other targets use).
#if defined(__SSE2__) && !defined(OSK_NO_SIMD)
#define OSK_CODEC_SSE2 1
#include <emmintrin.h>
#endif

#include "codec/BlockShape.h"
#include "codec/EntropyExpansion.h"

namespace osk {
namespace codec {

namespace {

// Inclusive prefix sums in place, wrapping in 32 bits (so any order of the additions gives the
// same integers): four lanes at a time where SSE2 is there.
inline void prefixSum(std::uint32_t* v, std::int64_t n) {
    std::int64_t i = 0;
    std::uint32_t sum = 0;
#if defined(OSK_CODEC_SSE2)
    __m128i carry = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + i));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 4));
        x = _mm_add_epi32(x, _mm_slli_si128(x, 8));
        x = _mm_add_epi32(x, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + i), x);
        carry = _mm_shuffle_epi32(x, _MM_SHUFFLE(3, 3, 3, 3));
    }
    if (i > 0) sum = v[i - 1];
#endif
    for (; i < n; ++i) {
        sum += v[i];
        v[i] = sum;
    }
}

// row[i] += row[i - 1] for i = first .. n - 1 (first >= 1).
inline void prefixRow(std::uint32_t* row, std::int64_t first, std::int64_t n) {
    if (first < n) prefixSum(row + first - 1, n - first + 1);
}

// cur[i] += prev[i].
inline void addRow(std::uint32_t* __restrict cur, const std::uint32_t* __restrict prev,
                   std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) cur[i] += prev[i];
}

// sums[i] += t[i]; t[i] = sums[i]: one pass of a run of values through running sums. Result:
// the OR of the sums.
inline std::uint32_t addAndKeep(std::uint32_t* __restrict sums, std::uint32_t* __restrict t,
                                std::int64_t n) {
    std::uint32_t any = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::uint32_t v = sums[i] + t[i];
        sums[i] = v;
        t[i] = v;
        any |= v;
    }
    return any;
}

// t[i] = sums[i]; result: their OR.
inline std::uint32_t copyAndOr(std::uint32_t* __restrict t, const std::uint32_t* __restrict sums,
                               std::int64_t n) {
    std::uint32_t any = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        t[i] = sums[i];
        any |= sums[i];
    }
    return any;
}

// out[i] = float(ints[i]) * inv + offset (ints and out may be the same memory).
inline void convertRow(float* out, const std::int32_t* ints, std::int64_t n, float inv,
                       float offset, bool streaming) {
    std::int64_t i = 0;
#if defined(OSK_CODEC_SSE2)
    if (streaming) {
        // Up to the first 16-byte boundary as below, then four at a time: cvtdq2ps rounds as the
        // scalar conversion does, and the product and the sum are rounded one after the other.
        for (; i < n && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i)
            out[i] = static_cast<float>(ints[i]) * inv + offset;
        const __m128 inv4 = _mm_set1_ps(inv), offset4 = _mm_set1_ps(offset);
        for (; i + 4 <= n; i += 4) {
            __m128 f = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ints + i)));
            _mm_stream_ps(out + i, _mm_add_ps(_mm_mul_ps(f, inv4), offset4));
        }
    }
#else
    (void)streaming;
#endif
    for (; i < n; ++i) {
        float product = static_cast<float>(ints[i]) * inv;
        out[i] = product + offset;
    }
}

inline void fillRow(float* out, std::int64_t n, float value, bool streaming) {
    std::int64_t i = 0;
#if defined(OSK_CODEC_SSE2)
    if (streaming) {
        for (; i < n && (reinterpret_cast<std::uintptr_t>(out + i) & 15) != 0; ++i) out[i] = value;
        const __m128 v = _mm_set1_ps(value);
        for (; i + 4 <= n; i += 4) _mm_stream_ps(out + i, v);
    }
#else
    (void)streaming;
#endif
    std::fill(out + i, out + n, value);
}

// Streaming stores are ordered before anything the caller does next.
inline void streamingDone(bool streaming) {
#if defined(OSK_CODEC_SSE2)
    if (streaming) _mm_sfence();
#else
    (void)streaming;
#endif
}

// The integration of up to kMaxStreamedPasses passes, done on each value as it is decoded. Pass
// p along an axis adds up the values of each line from index p - 1 on (those before stay), and
// the passes of one axis follow each other highest first; the three axes commute. So a value
// goes through the passes along x (a running sum per pass, in registers), then along y (per
// pass, the running sums of the row above, `above`), then along z (per pass, the running sums
// at this row of the layer below, `kept`). alongY / alongZ tell which passes reach this row and
// this layer. The sink keeps the OR of the sums it writes along y and along z, so that the
// caller knows whether they are all zero.
template <int P>
struct IntegratingRow {
    static constexpr int kSlots = P > 0 ? P : 1;
    std::uint32_t* row;  // the integers after every pass, converted once the row is done
    std::uint32_t* above[kSlots];
    std::uint32_t* kept[kSlots];
    bool alongY[kSlots];
    bool alongZ[kSlots];
    std::uint32_t sum[kSlots] = {};  // along x
    std::uint32_t anyAbove = 0, anyKept = 0;

    std::uint32_t integrate(std::int64_t i, std::uint32_t t) {
        for (int q = P - 1; q >= 0; --q)
            if (q == 0 || i >= q) {
                sum[q] += t;
                t = sum[q];
            }
        for (int q = P - 1; q >= 0; --q)
            if (P == 1 || alongY[q]) {
                t += above[q][i];
                above[q][i] = t;
                anyAbove |= t;
            }
        for (int q = P - 1; q >= 0; --q)
            if (P == 1 || alongZ[q]) {
                t += kept[q][i];
                kept[q][i] = t;
                anyKept |= t;
            }
        return t;
    }
    void literal(std::int64_t i, std::int32_t v) { row[i] = integrate(i, std::uint32_t(v)); }
    void run(std::int64_t i, std::int64_t k, std::int32_t v) {
        if (P == 1) {
            // The same sums, in a loop the compiler can vectorise.
            std::uint32_t* __restrict out = row;
            std::uint32_t* __restrict up = above[0];
            std::uint32_t* __restrict below = kept[0];
            std::uint32_t s = sum[0], anyUp = 0, anyBelow = 0;
            for (std::int64_t j = i; j < i + k; ++j) {
                s += std::uint32_t(v);
                const std::uint32_t xy = s + up[j];
                up[j] = xy;
                anyUp |= xy;
                const std::uint32_t all = xy + below[j];
                below[j] = all;
                anyBelow |= all;
                out[j] = all;
            }
            sum[0] = s;
            anyAbove |= anyUp;
            anyKept |= anyBelow;
            return;
        }
        bool flat = v == 0;
        for (int q = 0; q < P; ++q) flat = flat && sum[q] == 0;
        if (!flat) {
            for (std::int64_t j = i; j < i + k; ++j) row[j] = integrate(j, std::uint32_t(v));
            return;
        }
        // Zeros over zero sums along x: nothing comes from x, so each pass along y and z is a
        // loop of its own over the run (t enters each pass as the previous one left it).
        std::uint32_t* t = row + i;
        bool started = false;
        auto pass = [&](std::uint32_t* sums) {
            std::uint32_t any = 0;
            if (started) {
                any = addAndKeep(sums + i, t, k);
            } else {
                any = copyAndOr(t, sums + i, k);
                started = true;
            }
            return any;
        };
        for (int q = P - 1; q >= 0; --q)
            if (alongY[q]) anyAbove |= pass(above[q]);
        for (int q = P - 1; q >= 0; --q)
            if (alongZ[q]) anyKept |= pass(kept[q]);
        if (!started) std::memset(t, 0, std::size_t(k) * 4);
    }
};

// A block of N = 3 dimensions with P passes, row by row: each row is decoded through the
// integrating sink and converted. A row whose residuals are a run of zeros, over sums that are
// all zero for every pass that reaches it, is a plain fill and changes no sum. The sums of a
// pass are set to zero where the pass begins (its row q along y, its layer q along z), and
// when first used after a stretch in which they were all zero (aboveZero for the rows above in
// this layer, keptZero[y] for row y of the layers below), as rows of that stretch may have been
// filled without writing them.
template <int P>
EntropyCoder::Status expandRows(EntropyCoder& coder, const BlockShape<3>& shape, float inv,
                                float offset, float* out, ExpansionScratch& scratch,
                                bool streaming) {
    const std::int64_t x = shape.x;
    std::uint32_t* row = scratch.row.Data();
    std::uint32_t* aboveRows = row + x;
    std::uint32_t* keptLayers = scratch.layers.Data();
    char* keptZero = scratch.zeroRows.Data();
    std::memset(keptZero, 1, std::size_t(shape.y));
    const float zeroValue = 0.0f * inv + offset;
    for (std::int64_t z = 0; z < shape.z; ++z) {
        bool aboveZero = true;
        for (std::int64_t y = 0; y < shape.y; ++y) {
            float* outRow = out + z * shape.layer + y * x;
            const bool residualZero = coder.skipZeros(x);
            if (residualZero && aboveZero && keptZero[y]) {
                fillRow(outRow, x, zeroValue, streaming);
                continue;
            }
            IntegratingRow<P> sink;
            sink.row = row;
            for (int q = 0; q < P; ++q) {
                sink.above[q] = aboveRows + q * x;
                sink.kept[q] = keptLayers + q * shape.layer + y * x;
                sink.alongY[q] = y >= q;
                sink.alongZ[q] = z >= q;
                if (sink.alongY[q] && (aboveZero || y == q))
                    std::memset(sink.above[q], 0, std::size_t(x) * 4);
                if (sink.alongZ[q] && (keptZero[y] || z == q))
                    std::memset(sink.kept[q], 0, std::size_t(x) * 4);
            }
            if (residualZero)
                sink.run(0, x, 0);
            else
                coder.expandInto(sink, x);
            aboveZero = sink.anyAbove == 0;
            keptZero[y] = sink.anyKept == 0;
            convertRow(outRow, reinterpret_cast<const std::int32_t*>(row), x, inv, offset,
                       streaming);
        }
    }
    streamingDone(streaming);
    return coder.expandNext(nullptr, 0);
}

// The scratch of expandRows: a row of integers and a row of sums per pass, a layer of sums per
// pass, a flag per row of the layers of sums. False when it cannot be had.
bool streamingScratch(const BlockShape<3>& shape, int passes, ExpansionScratch& scratch) {
    const std::int64_t slots = passes > 0 ? passes : 1;
    auto atLeast = [](auto& array, std::int64_t n) {
        return array.Count() >= n || array.SetSize(n, nullptr, true);
    };
    return atLeast(scratch.row, (1 + slots) * shape.x) &&
           atLeast(scratch.layers, slots * shape.layer) && atLeast(scratch.zeroRows, shape.y);
}

}  // namespace

void convertBlock(float* out, std::int64_t count, float inv, float offset) {
    const std::int32_t* ints = reinterpret_cast<const std::int32_t*>(out);
    for (std::int64_t i = 0; i < count; ++i) {
        float product = static_cast<float>(ints[i]) * inv;
        out[i] = product + offset;
    }
}

template <int N>
void integrateBlock(std::uint32_t* v, const std::int64_t* dims, int passes) {
    const BlockShape<N> shape(dims);
    for (int p = passes; p >= 1; --p) {
        if (p < shape.x)
            for (std::int64_t r = 0; r < shape.rows; ++r) prefixRow(v + r * shape.x, p, shape.x);
        if (N == 3 && p < shape.y)
            for (std::int64_t z = 0; z < shape.z; ++z) {
                std::uint32_t* layer = v + z * shape.layer;
                for (std::int64_t r = p; r < shape.y; ++r)
                    addRow(layer + r * shape.x, layer + (r - 1) * shape.x, shape.x);
            }
        if (N == 3 && p < shape.z)
            for (std::int64_t z = p; z < shape.z; ++z)
                addRow(v + z * shape.layer, v + (z - 1) * shape.layer, shape.layer);
    }
}

template <int N>
EntropyCoder::Status expandCodedBlock(EntropyCoder& coder, const std::int64_t* dims,
                                      std::int64_t values, std::int32_t base, int passes,
                                      float scale, float offset, float* out,
                                      ExpansionScratch& scratch, bool streaming) {
    const float inv = 1.0f / scale;
    coder.beginExpand(values, base);
    const BlockShape<N> shape(dims);
    if constexpr (N == 3) {
        if (passes <= kMaxStreamedPasses && streamingScratch(shape, passes, scratch)) {
            switch (passes) {
                case 0:
                    return expandRows<0>(coder, shape, inv, offset, out, scratch, streaming);
                case 1:
                    return expandRows<1>(coder, shape, inv, offset, out, scratch, streaming);
                case 2:
                    return expandRows<2>(coder, shape, inv, offset, out, scratch, streaming);
                case 3:
                    return expandRows<3>(coder, shape, inv, offset, out, scratch, streaming);
                default:
                    return expandRows<4>(coder, shape, inv, offset, out, scratch, streaming);
            }
        }
    }
    EntropyCoder::Status status = coder.expandNext(reinterpret_cast<std::int32_t*>(out), values);
    integrateBlock<N>(reinterpret_cast<std::uint32_t*>(out), dims, passes);
    convertBlock(out, values, inv, offset);
    return status;
}

template void integrateBlock<1>(std::uint32_t*, const std::int64_t*, int);
template void integrateBlock<3>(std::uint32_t*, const std::int64_t*, int);
template EntropyCoder::Status expandCodedBlock<1>(EntropyCoder&, const std::int64_t*, std::int64_t,
                                                  std::int32_t, int, float, float, float*,
                                                  ExpansionScratch&, bool);
template EntropyCoder::Status expandCodedBlock<3>(EntropyCoder&, const std::int64_t*, std::int64_t,
                                                  std::int32_t, int, float, float, float*,
                                                  ExpansionScratch&, bool);

}  // namespace codec
}  // namespace osk
