// The blocks of a sparse layer placed into the frame's planes, whatever container holds them.
//
// Blocks of 2^order voxels per axis start at the data window's minimum; block id
// bk*bx*by + bj*bx + bi; inside a block voxel (vi, vj, vk) is value vk*2^(2*order) +
// vj*2^order + vi, with the components of a vector interleaved. An unallocated block is
// uniformly its empty value; edge blocks are stored whole and cut to the window.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "LayerCatalog.h"
#include "Results.h"

namespace f3d {

// Blocks of up to 128^3 voxels; the format's default is 16^3 (order 4).
constexpr std::int32_t kMaxBlockOrder = 7;

struct BlockGrid {
    std::int32_t order = 4;
    std::int64_t side = 16;
    std::int64_t res[3] = {0, 0, 0};
    std::int64_t count = 0;     // res[0] * res[1] * res[2]
    std::int64_t occupied = 0;  // allocated blocks
    std::int64_t voxels() const { return side * side * side; }
};

// Fills `g` from the stored order, block counts per axis, block count and allocated block count
// after checking them against the window: kOk or kDamaged.
inline int makeBlockGrid(const LayerHeader& h, std::int32_t order, const std::int64_t res[3],
                         std::int64_t count, std::int64_t occupied, BlockGrid& g) {
    if (order < 0 || order > kMaxBlockOrder) return kDamaged;
    g.order = order;
    g.side = std::int64_t(1) << order;
    g.count = 1;
    for (int a = 0; a < 3; ++a) {
        g.res[a] = (h.windowSize[a] + g.side - 1) >> order;
        if (res[a] != g.res[a]) return kDamaged;
        g.count *= g.res[a];  // at most the window's cell count
    }
    if (count != g.count || occupied < 0 || occupied > count) return kDamaged;
    g.occupied = occupied;
    return kOk;
}

// The number of set allocation flags.
inline std::int64_t allocatedBlocks(const std::vector<std::int8_t>& allocated) {
    std::int64_t n = 0;
    for (std::int8_t f : allocated) n += f != 0;
    return n;
}

// Places every block. `next()` gives the values of the next allocated block in id order (a
// block's voxels times the components), or null when they cannot be read.
template <class T, class NextBlock>
int placeSparseBlocks(const LayerHeader& h, const BlockGrid& g,
                      const std::vector<std::int8_t>& allocated, const std::vector<T>& empty,
                      NextBlock next, float* const planes[3]) {
    const int components = h.components;
    const std::int64_t nx = h.windowSize[0], ny = h.windowSize[1], nz = h.windowSize[2];
    std::int64_t id = 0;
    for (std::int64_t bk = 0; bk < g.res[2]; ++bk) {
        for (std::int64_t bj = 0; bj < g.res[1]; ++bj) {
            for (std::int64_t bi = 0; bi < g.res[0]; ++bi, ++id) {
                const std::int64_t x0 = bi * g.side, y0 = bj * g.side, z0 = bk * g.side;
                const std::int64_t x1 = std::min(x0 + g.side, nx);
                const std::int64_t y1 = std::min(y0 + g.side, ny);
                const std::int64_t z1 = std::min(z0 + g.side, nz);
                const T* block = nullptr;
                if (allocated[id] && !(block = next())) return kDamaged;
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

}  // namespace f3d
