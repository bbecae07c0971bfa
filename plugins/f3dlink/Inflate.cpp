/*
 * Inflates a whole zlib stream in one call and accepts it only if it ends having produced the
 * expected byte count.
 */
#include "Inflate.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

namespace f3d {

bool inflateExactly(const unsigned char* in, std::size_t inBytes, unsigned char* out,
                    std::size_t outBytes) {
    // zlib's avail fields are 32-bit here, so a larger size would be cut short by the casts.
    if (inBytes > UINT32_MAX || outBytes > UINT32_MAX) return false;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<unsigned char*>(in);
    z.avail_in = static_cast<uInt>(inBytes);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(outBytes);
    int status = inflate(&z, Z_FINISH);
    bool ok = status == Z_STREAM_END && z.total_out == outBytes;
    inflateEnd(&z);
    return ok;
}

}  // namespace f3d
