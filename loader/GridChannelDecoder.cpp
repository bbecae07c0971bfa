#include "loader/GridChannelDecoder.h"

#include <new>

#include "codec/SGCompressor.h"
#include "codec/Zip.h"
#include "frame/OskFormat.h"

bool decodeGridRecord(SGCompressor<3>*& codec, const void* payload, std::int64_t payloadBytes,
                      float* out, std::int64_t room) {
    if (!codec) codec = new (std::nothrow) SGCompressor<3>();
    if (!codec) return false;
    return codec->Decompress(payload, payloadBytes, out, room);
}

namespace {

// The length of the packed colour payload's zlib stream: stored in 64 bits, of which only the
// low 32 are used; -1 when the payload cannot hold the length.
std::int64_t packedStreamBytes(const void* payload, std::int64_t payloadBytes) {
    if (payloadBytes < osk::format::kPackedLengthBytes) return -1;
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    return static_cast<std::int64_t>(p[0]) | (std::int64_t(p[1]) << 8) |
           (std::int64_t(p[2]) << 16) | (std::int64_t(p[3]) << 24);
}

}  // namespace

bool inflatePackedColour(const void* payload, std::int64_t payloadBytes, void* out,
                         std::int64_t cells) {
    const std::int64_t streamBytes = packedStreamBytes(payload, payloadBytes);
    if (streamBytes < 0 || streamBytes > payloadBytes - osk::format::kPackedLengthBytes)
        return false;
    std::int64_t produced = 0;
    const unsigned char* p = static_cast<const unsigned char*>(payload);
    bool ended =
        unzipBuffer(p + osk::format::kPackedLengthBytes, streamBytes, out, cells * 4, &produced);
    return ended && produced == cells * 4;
}

bool recordCanFillGrid(int channel, const void* payload, std::int64_t payloadBytes,
                       std::int64_t cells) {
    if (channel == osk::kGridPackedColour) {
        const std::int64_t streamBytes = packedStreamBytes(payload, payloadBytes);
        return streamBytes >= 0 && cells <= INT64_MAX / 4 &&
               zlibCanInflateTo(streamBytes, cells * 4);
    }
    // A codec record must describe the grid's cells (up to the four spare floats beyond them).
    std::int64_t described = 0;
    if (!SGCompressor<3>::describedValues(payload, payloadBytes, described)) return false;
    return described >= cells && described <= cells + 4;
}
