// One single record of the grid codec, made from floats: the form grid channel records and
// particle methods 2 and 3 store.
#pragma once

#include <cstdint>

#include "foundations/iArray.h"

using ByteArray = iArray<char, std::int64_t, 0>;

struct CodecSettings {
    int bits = 16;      // 20 or more: raw floats; 1 to 19: 2^bits steps over the block's range
    float step = 0.0f;  // the quantisation step when bits is 0 or less
    int passes = 1;     // differencing passes
};

// Replaces `out` with the record of the dims[0] x ... x dims[N-1] floats at `values` (dims[0]
// fastest). False when memory ran out or the block is too large for a record; `out` is then
// empty.
template <int N>
bool encodeCodecRecord(const float* values, const std::int32_t (&dims)[N],
                       const CodecSettings& settings, ByteArray& out);

// Appends n bytes to `out`; false (and `out` empty) when memory ran out.
bool appendBytes(ByteArray& out, const void* bytes, std::int64_t n);
