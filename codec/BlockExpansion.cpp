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

// cur[i] += keep[i]; keep[i] = cur[i]. Result: the OR of the values written.
inline std::uint32_t addAndKeep(std::uint32_t* __restrict cur, std::uint32_t* __restrict keep,
                                std::int64_t n) {
    std::uint32_t any = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t v = cur[i] + keep[i];
        cur[i] = v;
        keep[i] = v;
        any |= v;
    }
    return any;
}

inline void copyRow(std::uint32_t* __restrict to, const std::uint32_t* __restrict from,
                    std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) to[i] = from[i];
}

// Pass p along x and y of one layer.
inline void integrateLayerXY(std::uint32_t* layer, std::int64_t x, std::int64_t y, int p) {
    if (p < x)
        for (std::int64_t r = 0; r < y; ++r) prefixRow(layer + r * x, p, x);
    if (p < y)
        for (std::int64_t r = p; r < y; ++r) addRow(layer + r * x, layer + (r - 1) * x, x);
}

// Blocks of at least this many output bytes are written with streaming stores.
constexpr std::int64_t kStreamingBytes = std::int64_t(16) << 20;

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

// One pass over a block of at least two layers, row by row: x prefix sums, plus the row above
// after its own x and y sums (`above`), plus the same row of the layer below after all three
// (`kept`), then the conversion.
template <int N>
EntropyCoder::Status expandOnePass(EntropyCoder& coder, const BlockShape<N>& shape, float inv,
                                   float offset, float* out, ExpansionScratch& scratch) {
    std::uint32_t* kept = scratch.layers.Data();
    std::uint32_t* above = scratch.row.Data();
    std::uint32_t* row = above + shape.x;
    char* keptZero = scratch.zeroRows.Data();
    // A block larger than the caches is written with streaming stores, which do not first read
    // the output's memory in.
    const bool streaming = shape.layer * shape.z * 4 >= kStreamingBytes;
    std::memset(keptZero, 1, std::size_t(shape.y));
    std::memset(kept, 0, std::size_t(shape.layer) * 4);
    const float zeroValue = 0.0f * inv + offset;
    const std::int64_t x = shape.x;
    for (std::int64_t z = 0; z < shape.z; ++z) {
        bool aboveZero = true;
        for (std::int64_t y = 0; y < shape.y; ++y) {
            float* outRow = out + z * shape.layer + y * x;
            std::uint32_t* keptRow = kept + y * x;
            const bool residualZero = coder.skipZeros(x);
            if (residualZero && aboveZero && keptZero[y]) {
                fillRow(outRow, x, zeroValue, streaming);
                continue;
            }
            if (residualZero)
                std::memset(row, 0, std::size_t(x) * 4);
            else
                coder.expandNext(reinterpret_cast<std::int32_t*>(row), x);
            if (aboveZero) std::memset(above, 0, std::size_t(x) * 4);
            prefixSum(row, x);
            std::uint32_t anyAbove = 0, anyKept = 0;
            std::uint32_t* __restrict cur = row;
            std::uint32_t* __restrict up = above;
            std::uint32_t* __restrict below = keptRow;
            for (std::int64_t i = 0; i < x; ++i) {
                const std::uint32_t xy = cur[i] + up[i];
                up[i] = xy;
                anyAbove |= xy;
                const std::uint32_t all = xy + below[i];
                below[i] = all;
                anyKept |= all;
                cur[i] = all;
            }
            aboveZero = anyAbove == 0;
            keptZero[y] = anyKept == 0;
            convertRow(outRow, reinterpret_cast<const std::int32_t*>(row), x, inv, offset,
                       streaming);
        }
    }
    streamingDone(streaming);
    return coder.expandNext(nullptr, 0);
}

// Up to kMaxStreamedPasses passes over a block of at least two layers, layer by layer: each
// layer is integrated along x and y for every pass, and along z against the pass's kept layer.
template <int N>
EntropyCoder::Status expandLayers(EntropyCoder& coder, const BlockShape<N>& shape, int passes,
                                  float inv, float offset, float* out, ExpansionScratch& scratch) {
    std::uint32_t* ints = reinterpret_cast<std::uint32_t*>(out);
    // keptZero[p - 1]: the kept layer of pass p is all 0 (its memory is, too). A layer of zero
    // residual over kept layers of zeros is a plain fill.
    std::uint32_t* kept = scratch.layers.Data();
    const std::int64_t keptLayers = passes < shape.z ? passes : shape.z - 1;
    if (keptLayers > 0) std::memset(kept, 0, std::size_t(keptLayers * shape.layer) * 4);
    bool keptZero[kMaxStreamedPasses] = {true, true, true, true};
    const float zeroValue = 0.0f * inv + offset;
    const bool streaming = shape.layer * shape.z * 4 >= kStreamingBytes;
    for (std::int64_t z = 0; z < shape.z; ++z) {
        std::uint32_t* layer = ints + z * shape.layer;
        const bool residualZero = coder.skipZeros(shape.layer);
        bool quiet = residualZero;
        for (std::int64_t k = 0; k < keptLayers; ++k) quiet = quiet && keptZero[k];
        if (quiet) {
            fillRow(reinterpret_cast<float*>(layer), shape.layer, zeroValue, streaming);
            continue;
        }
        if (residualZero)
            std::memset(layer, 0, std::size_t(shape.layer) * 4);
        else
            coder.expandNext(reinterpret_cast<std::int32_t*>(layer), shape.layer);
        for (int p = passes; p >= 1; --p) {
            integrateLayerXY(layer, shape.x, shape.y, p);
            if (p >= shape.z) continue;
            std::uint32_t* keep = kept + (p - 1) * shape.layer;
            if (z >= p) {
                keptZero[p - 1] = addAndKeep(layer, keep, shape.layer) == 0;
            } else if (z == p - 1) {
                copyRow(keep, layer, shape.layer);
                std::uint32_t any = 0;
                for (std::int64_t i = 0; i < shape.layer; ++i) any |= layer[i];
                keptZero[p - 1] = any == 0;
            }
        }
        convertBlock(reinterpret_cast<float*>(layer), shape.layer, inv, offset);
    }
    streamingDone(streaming);
    return coder.expandNext(nullptr, 0);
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
                                      ExpansionScratch& scratch) {
    const float inv = 1.0f / scale;
    std::uint32_t* ints = reinterpret_cast<std::uint32_t*>(out);
    coder.beginExpand(values, base);
    const BlockShape<N> shape(dims);

    bool streamed = N == 3 && passes <= kMaxStreamedPasses && shape.z > 1;
    if (streamed && passes > 0) {
        // One kept layer per pass that reaches the z axis.
        std::int64_t keptLayers = passes < shape.z ? passes : shape.z - 1;
        streamed = scratch.layers.Count() >= keptLayers * shape.layer ||
                   scratch.layers.SetSize(keptLayers * shape.layer, nullptr, true);
    }
    if (!streamed) {
        EntropyCoder::Status status =
            coder.expandNext(reinterpret_cast<std::int32_t*>(out), values);
        integrateBlock<N>(ints, dims, passes);
        convertBlock(out, values, inv, offset);
        return status;
    }

    if (passes == 1 && (scratch.row.Count() >= 2 * shape.x || scratch.row.SetSize(2 * shape.x)) &&
        (scratch.zeroRows.Count() >= shape.y || scratch.zeroRows.SetSize(shape.y)))
        return expandOnePass(coder, shape, inv, offset, out, scratch);

    return expandLayers(coder, shape, passes, inv, offset, out, scratch);
}

template void integrateBlock<1>(std::uint32_t*, const std::int64_t*, int);
template void integrateBlock<3>(std::uint32_t*, const std::int64_t*, int);
template EntropyCoder::Status expandCodedBlock<1>(EntropyCoder&, const std::int64_t*, std::int64_t,
                                                  std::int32_t, int, float, float, float*,
                                                  ExpansionScratch&);
template EntropyCoder::Status expandCodedBlock<3>(EntropyCoder&, const std::int64_t*, std::int64_t,
                                                  std::int32_t, int, float, float, float*,
                                                  ExpansionScratch&);

}  // namespace codec
}  // namespace osk
