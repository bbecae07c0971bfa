/*
 * Reads a sparse layer from its HDF5 group into the caller's float planes. The block grid is
 * checked against the window first, and the length each dataset must have is derived from it, so
 * the buffers are sized only after the file has been found to hold that many values.
 * placeSparseBlocks then walks the blocks in id order and pulls the allocated ones through a
 * callback, which reads them in batches.
 */
#include <algorithm>
#include <cstdint>
#include <vector>

#include "Attributes.h"
#include "LayerReaders.h"
#include "Results.h"
#include "SparseBlocks.h"
#include "ValueSource.h"

namespace f3d {

namespace {

// Values per read of stored blocks.
constexpr std::int64_t kPieceValues = std::int64_t(1) << 20;

// An absent block_order leaves the default order of 4, but one that is present must read; the
// other three attributes are required.
int readBlockGrid(hid_t layer, const LayerHeader& h, BlockGrid& g) {
    std::int32_t order = 4;
    if (hasAttribute(layer, "block_order") && !readIntAttribute(layer, "block_order", &order, 1))
        return kDamaged;
    std::int32_t res[3], count = 0, occupied = 0;
    if (!readIntAttribute(layer, "block_res", res, 3) ||
        !readIntAttribute(layer, "num_blocks", &count, 1) ||
        !readIntAttribute(layer, "num_occupied_blocks", &occupied, 1))
        return kDamaged;
    const std::int64_t blocks[3] = {res[0], res[1], res[2]};
    return makeBlockGrid(h, order, blocks, count, occupied, g);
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
    // The stored blocks are counted by g.occupied and requested by flag, so the two must agree for
    // each request to have its block.
    if (allocatedBlocks(allocated) != g.occupied) return kDamaged;

    ValueSource emptySource;
    if (int r = emptySource.open(layer, "block_empty_value_data", h.bits, g.count * components))
        return r;
    std::vector<T> empty(static_cast<std::size_t>(g.count * components));
    if (!emptySource.read(0, g.count * components, empty.data())) return kDamaged;

    const std::int64_t blockValues = g.voxels() * components;
    ValueSource dataSource;
    if (g.occupied > 0) {
        if (int r = dataSource.open(layer, "data", h.bits, g.occupied * blockValues)) return r;
    }
    if (!planes[0] && !planes[1] && !planes[2]) return kOk;  // checked only

    // Stored blocks are read in batches of about kPieceValues values.
    const std::int64_t batch = std::max<std::int64_t>(1, kPieceValues / blockValues);
    // A scalar block of order 4 has 4096 values, so a batch is 256 blocks; a three-component block
    // of order 7 has 6291456, and the batch is then one block.
    std::vector<T> stored;
    if (g.occupied > 0)
        stored.resize(static_cast<std::size_t>(std::min(batch, g.occupied) * blockValues));
    std::int64_t occupiedIndex = 0;
    // The pointer holds until the next batch overwrites `stored`; placeSparseBlocks finishes all
    // components of a block before it asks for another.
    auto next = [&]() -> const T* {
        if (occupiedIndex >= g.occupied) return nullptr;
        const std::int64_t slot = occupiedIndex % batch;
        if (slot == 0) {
            const std::int64_t n = std::min(batch, g.occupied - occupiedIndex);
            if (!dataSource.read(occupiedIndex * blockValues, n * blockValues, stored.data()))
                return nullptr;
        }
        ++occupiedIndex;
        return stored.data() + slot * blockValues;
    };
    return placeSparseBlocks<T>(h, g, allocated, empty, next, planes);
}

}  // namespace

int readSparseLayer(hid_t layer, const LayerHeader& header, float* const planes[3]) {
    return header.bits == 64 ? readSparse<double>(layer, header, planes)
                             : readSparse<float>(layer, header, planes);
}

}  // namespace f3d
