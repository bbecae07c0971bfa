// The shape of a block of N = 1 or 3 dimensions as the row loops see it: x along a row, rows of
// a layer, layers (a one-dimensional block is one row).
#pragma once

#include <cstdint>

namespace osk {
namespace codec {

template <int N>
struct BlockShape {
    explicit BlockShape(const std::int64_t* dims)
        : x(dims[0]), y(N == 3 ? dims[1] : 1), z(N == 3 ? dims[2] : 1), layer(x * y), rows(y * z) {}
    std::int64_t x, y, z;
    std::int64_t layer;  // values of one layer, x * y
    std::int64_t rows;   // rows of the block, y * z
};

}  // namespace codec
}  // namespace osk
