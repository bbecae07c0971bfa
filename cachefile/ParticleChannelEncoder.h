// Packs the decoded bytes of one particle channel with one of the five particle methods, the
// counterpart of PGroup::decompressChannel.
//
// 0 copies the bytes; 1 is one zlib stream of them; 2 is one one-dimensional codec record of the
// words particle-major, 3 the same component-major; 4 is one zlib stream of the words' bit planes.
// Methods 0, 1 and 4 keep every bit (floats, 64-bit IDs and integer channels alike); 2 and 3
// treat the words as floats and keep every bit only with `bits` of 20 or more.
#pragma once

#include <cstdint>

#include "cachefile/CodecRecord.h"

// Replaces `out` with the packed form of `decoded` (`count` particles of `words` 32-bit words,
// particle-major). False when memory ran out or the method is not one of 0 to 4; `out` is then
// empty.
bool encodeParticleChannel(int method, int words, std::int64_t count, const char* decoded,
                           ByteArray& out, const CodecSettings& settings = CodecSettings());
