#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "HalfFloat.h"
#include "LayerReaders.h"
#include "Results.h"
#include "ValueSource.h"

namespace f3d {

namespace {

// Values per read: bounds the scratch buffer whatever the layer's size.
constexpr std::int64_t kPieceCells = std::int64_t(1) << 18;

template <class T>
int readDense(hid_t layer, const LayerHeader& h, float* const planes[3]) {
    const std::int64_t cells = h.cellCount();
    const int components = h.components;
    ValueSource source;
    if (int r = source.open(layer, "data", h.bits, cells * components)) return r;
    if (!planes[0] && !planes[1] && !planes[2]) return kOk;  // checked only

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

}  // namespace

int readDenseLayer(hid_t layer, const LayerHeader& header, float* const planes[3]) {
    return header.bits == 64 ? readDense<double>(layer, header, planes)
                             : readDense<float>(layer, header, planes);
}

}  // namespace f3d
