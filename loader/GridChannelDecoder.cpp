#include "loader/GridChannelDecoder.h"

// The grid codec is not part of the build yet: no record decodes, so every stored channel is
// reported invalid rather than guessed at.

bool decodeGridRecord(SGCompressor<3>*&, const void*, std::int64_t, float*, std::int64_t) {
    return false;
}

bool inflatePackedColour(const void*, std::int64_t, void*, std::int64_t) {
    return false;
}

void destroyGridCodec(SGCompressor<3>*) {}
