// zlib streams (RFC 1950) of Field3D data: HDF5's deflated chunks and Ogawa's sparse blocks.
#pragma once

#include <cstddef>

namespace f3d {

// Inflates the zlib stream of inBytes bytes into exactly outBytes bytes. False when the stream
// is damaged, ends early, or holds more or fewer bytes.
bool inflateExactly(const unsigned char* in, std::size_t inBytes, unsigned char* out,
                    std::size_t outBytes);

// The most bytes a zlib stream of chunkBytes bytes may take: deflate grows incompressible data
// by far less, so a longer stream is damaged.
inline std::size_t storedStreamLimit(std::size_t chunkBytes) {
    return chunkBytes + chunkBytes / 8 + 4096;
}

}  // namespace f3d
