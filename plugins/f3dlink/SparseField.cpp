#include <algorithm>
#include <cstdint>
#include <vector>

#include "Attributes.h"
#include "LayerReaders.h"
#include "Results.h"
#include "ValueSource.h"

namespace f3d {

namespace {

// Blocks of up to 128^3 voxels; the format's default is 16^3 (order 4).
constexpr std::int32_t kMaxBlockOrder = 7;
// Values per read of stored blocks.
constexpr std::int64_t kPieceValues = std::int64_t(1) << 20;

struct BlockGrid {
    std::int32_t order = 4;
    std::int64_t side = 16;
    std::int64_t res[3] = {0, 0, 0};
    std::int64_t count = 0;
    std::int64_t occupied = 0;
};

int readBlockGrid(hid_t layer, const LayerHeader& h, BlockGrid& g) {
    if (hasAttribute(layer, "block_order") && !readIntAttribute(layer, "block_order", &g.order, 1))
        return kDamaged;
    if (g.order < 0 || g.order > kMaxBlockOrder) return kDamaged;
    g.side = std::int64_t(1) << g.order;
    std::int32_t res[3], count = 0, occupied = 0;
    if (!readIntAttribute(layer, "block_res", res, 3) ||
        !readIntAttribute(layer, "num_blocks", &count, 1) ||
        !readIntAttribute(layer, "num_occupied_blocks", &occupied, 1))
        return kDamaged;
    g.count = 1;
    for (int a = 0; a < 3; ++a) {
        g.res[a] = (h.windowSize[a] + g.side - 1) >> g.order;
        if (res[a] != g.res[a]) return kDamaged;
        g.count *= g.res[a];  // at most the window's cell count
    }
    if (count != g.count || occupied < 0 || occupied > count) return kDamaged;
    g.occupied = occupied;
    return kOk;
}

template <class T>
int readSparse(hid_t layer, const LayerHeader& h, float* const planes[3]) {
    BlockGrid g;
    if (int r = readBlockGrid(layer, h, g)) return r;
    const int components = h.components;

    ValueSource flagSource;
    if (int r = flagSource.openBytes(layer, "block_is_allocated_data", g.count)) return r;
    std::vector<std::int8_t> allocated(static_cast<std::size_t>(g.count));
    if (!flagSource.read(0, g.count, allocated.data())) return kDamaged;
    std::int64_t flagged = 0;
    for (std::int8_t f : allocated) flagged += f != 0;
    if (flagged != g.occupied) return kDamaged;

    ValueSource emptySource;
    if (int r = emptySource.open(layer, "block_empty_value_data", h.bits, g.count * components))
        return r;
    std::vector<T> empty(static_cast<std::size_t>(g.count * components));
    if (!emptySource.read(0, g.count * components, empty.data())) return kDamaged;

    const std::int64_t blockVoxels = g.side * g.side * g.side;
    const std::int64_t blockValues = blockVoxels * components;
    ValueSource dataSource;
    std::vector<T> stored;
    std::int64_t batch = std::max<std::int64_t>(1, kPieceValues / blockValues);
    if (g.occupied > 0) {
        if (int r = dataSource.open(layer, "data", h.bits, g.occupied * blockValues)) return r;
    }
    if (!planes[0] && !planes[1] && !planes[2]) return kOk;  // checked only
    if (g.occupied > 0)
        stored.resize(static_cast<std::size_t>(std::min(batch, g.occupied) * blockValues));

    const std::int64_t nx = h.windowSize[0], ny = h.windowSize[1], nz = h.windowSize[2];
    std::int64_t occupiedIndex = 0;
    std::int64_t id = 0;
    for (std::int64_t bk = 0; bk < g.res[2]; ++bk) {
        for (std::int64_t bj = 0; bj < g.res[1]; ++bj) {
            for (std::int64_t bi = 0; bi < g.res[0]; ++bi, ++id) {
                const std::int64_t x0 = bi * g.side, y0 = bj * g.side, z0 = bk * g.side;
                const std::int64_t x1 = std::min(x0 + g.side, nx);
                const std::int64_t y1 = std::min(y0 + g.side, ny);
                const std::int64_t z1 = std::min(z0 + g.side, nz);
                const T* block = nullptr;
                if (allocated[id]) {
                    std::int64_t slot = occupiedIndex % batch;
                    if (slot == 0) {
                        std::int64_t n = std::min(batch, g.occupied - occupiedIndex);
                        if (!dataSource.read(occupiedIndex * blockValues, n * blockValues,
                                             stored.data()))
                            return kDamaged;
                    }
                    block = stored.data() + slot * blockValues;
                    ++occupiedIndex;
                }
                for (int c = 0; c < components; ++c) {
                    float* plane = planes[c];
                    if (!plane) continue;
                    const float fill = static_cast<float>(empty[id * components + c]);
                    for (std::int64_t z = z0; z < z1; ++z) {
                        for (std::int64_t y = y0; y < y1; ++y) {
                            float* row = plane + (z * ny + y) * nx;
                            if (!block) {
                                std::fill(row + x0, row + x1, fill);
                                continue;
                            }
                            const T* voxels =
                                block + (((z - z0) * g.side + (y - y0)) * g.side) * components;
                            for (std::int64_t x = x0; x < x1; ++x)
                                row[x] = static_cast<float>(voxels[(x - x0) * components + c]);
                        }
                    }
                }
            }
        }
    }
    return kOk;
}

}  // namespace

int readSparseLayer(hid_t layer, const LayerHeader& header, float* const planes[3]) {
    return header.bits == 64 ? readSparse<double>(layer, header, planes)
                             : readSparse<float>(layer, header, planes);
}

}  // namespace f3d
