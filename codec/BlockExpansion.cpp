#include "codec/BlockExpansion.h"

#include <algorithm>
#include <cstring>

#include "codec/BlockShape.h"

namespace osk {
namespace codec {

namespace {

// row[i] += row[i - 1] for i = first .. n - 1.
inline void prefixRow(std::uint32_t* row, std::int64_t first, std::int64_t n) {
    if (first >= n) return;
    std::uint32_t sum = row[first - 1];
    for (std::int64_t i = first; i < n; ++i) {
        sum += row[i];
        row[i] = sum;
    }
}

// cur[i] += prev[i].
inline void addRow(std::uint32_t* __restrict cur, const std::uint32_t* __restrict prev,
                   std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) cur[i] += prev[i];
}

// cur[i] += keep[i]; keep[i] = cur[i].
inline void addAndKeep(std::uint32_t* __restrict cur, std::uint32_t* __restrict keep,
                       std::int64_t n) {
    for (std::int64_t i = 0; i < n; ++i) {
        std::uint32_t v = cur[i] + keep[i];
        cur[i] = v;
        keep[i] = v;
    }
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

// One pass over a block of at least two layers, row by row: x prefix sums, plus the row above
// after its own x and y sums (`above`), plus the same row of the layer below after all three
// (`kept`), then the conversion.
template <int N>
EntropyCoder::Status expandOnePass(EntropyCoder& coder, const BlockShape<N>& shape, float inv,
                                   float offset, float* out, ExpansionScratch& scratch) {
    std::uint32_t* kept = scratch.layers.Data();
    std::uint32_t* above = scratch.row.Data();
    char* keptZero = scratch.zeroRows.Data();
    std::memset(keptZero, 1, std::size_t(shape.y));
    std::memset(kept, 0, std::size_t(shape.layer) * 4);
    const float zeroValue = 0.0f * inv + offset;
    const std::int64_t x = shape.x;
    for (std::int64_t z = 0; z < shape.z; ++z) {
        bool aboveZero = true;
        for (std::int64_t y = 0; y < shape.y; ++y) {
            float* outRow = out + z * shape.layer + y * x;
            std::uint32_t* row = reinterpret_cast<std::uint32_t*>(outRow);
            std::uint32_t* keptRow = kept + y * x;
            const bool residualZero = coder.skipZeros(x);
            if (residualZero && aboveZero && keptZero[y]) {
                std::fill(outRow, outRow + x, zeroValue);
                continue;
            }
            if (residualZero)
                std::memset(row, 0, std::size_t(x) * 4);
            else
                coder.expandNext(reinterpret_cast<std::int32_t*>(row), x);
            if (aboveZero) std::memset(above, 0, std::size_t(x) * 4);
            std::uint32_t sum = 0, anyAbove = 0, anyKept = 0;
            for (std::int64_t i = 0; i < x; ++i) {
                sum += row[i];
                const std::uint32_t xy = sum + above[i];
                above[i] = xy;
                anyAbove |= xy;
                const std::uint32_t all = xy + keptRow[i];
                keptRow[i] = all;
                anyKept |= all;
                row[i] = all;
            }
            aboveZero = anyAbove == 0;
            keptZero[y] = anyKept == 0;
            const std::int32_t* ints = reinterpret_cast<const std::int32_t*>(row);
            for (std::int64_t i = 0; i < x; ++i) {
                float product = static_cast<float>(ints[i]) * inv;
                outRow[i] = product + offset;
            }
        }
    }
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

    if (passes == 1 && (scratch.row.Count() >= shape.x || scratch.row.SetSize(shape.x)) &&
        (scratch.zeroRows.Count() >= shape.y || scratch.zeroRows.SetSize(shape.y)))
        return expandOnePass(coder, shape, inv, offset, out, scratch);

    std::uint32_t* kept = scratch.layers.Data();
    for (std::int64_t z = 0; z < shape.z; ++z) {
        std::uint32_t* layer = ints + z * shape.layer;
        coder.expandNext(reinterpret_cast<std::int32_t*>(layer), shape.layer);
        for (int p = passes; p >= 1; --p) {
            integrateLayerXY(layer, shape.x, shape.y, p);
            if (p >= shape.z) continue;
            std::uint32_t* keep = kept + (p - 1) * shape.layer;
            if (z >= p)
                addAndKeep(layer, keep, shape.layer);
            else if (z == p - 1)
                copyRow(keep, layer, shape.layer);
        }
        convertBlock(reinterpret_cast<float*>(layer), shape.layer, inv, offset);
    }
    return coder.expandNext(nullptr, 0);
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
