// The values of a dense layer placed into the frame's planes, whatever container holds them.
//
// `Source` reads `count` stored values from value `offset` on, converted (float for half and
// float layers, double for double layers), and a half layer's bit patterns:
//   bool read(std::int64_t offset, std::int64_t count, float* out);
//   bool read(std::int64_t offset, std::int64_t count, double* out);
//   bool readHalfBits(std::int64_t offset, std::int64_t count, std::uint16_t* out);
//   bool half() const;
// Values are every voxel of the data window, x fastest, then y, then z, with the components of
// a vector interleaved per voxel.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "HalfFloat.h"
#include "LayerCatalog.h"
#include "Results.h"

namespace f3d {

template <class T, class Source>
int readDenseValues(Source& source, const LayerHeader& h, float* const planes[3]) {
    // Values per read: bounds the scratch buffer whatever the layer's size.
    constexpr std::int64_t kPieceCells = std::int64_t(1) << 18;
    const std::int64_t cells = h.cellCount();
    const int components = h.components;
    std::vector<T> buffer;
    std::vector<std::uint16_t> halfBits;
    const float* halfTable = source.half() ? f3d::halfTable() : nullptr;
    for (std::int64_t first = 0; first < cells; first += kPieceCells) {
        const std::int64_t n = std::min(kPieceCells, cells - first);
        if (components == 1) {
            if constexpr (std::is_same<T, float>::value) {
                // Straight into the plane: no copy.
                if (!source.read(first, n, planes[0] + first)) return kDamaged;
                continue;
            }
        }
        if (halfTable && components > 1) {
            // Half vectors: converted as they are split into the planes, one pass.
            halfBits.resize(static_cast<std::size_t>(n * components));
            if (!source.readHalfBits(first * components, n * components, halfBits.data()))
                return kDamaged;
            for (int c = 0; c < components; ++c) {
                if (float* plane = planes[c])
                    for (std::int64_t i = 0; i < n; ++i)
                        plane[first + i] = halfTable[halfBits[i * components + c]];
            }
            continue;
        }
        buffer.resize(static_cast<std::size_t>(n * components));
        if (!source.read(first * components, n * components, buffer.data())) return kDamaged;
        for (int c = 0; c < components; ++c) {
            float* plane = planes[c];
            if (!plane) continue;
            for (std::int64_t i = 0; i < n; ++i)
                plane[first + i] = static_cast<float>(buffer[i * components + c]);
        }
    }
    return kOk;
}

}  // namespace f3d
