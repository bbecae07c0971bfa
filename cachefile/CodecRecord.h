// One single record of the grid codec, made from floats: the form grid channel records and
// particle methods 2 and 3 store.
#pragma once

#include <cstdint>

#include "foundations/iArray.h"

using ByteArray = iArray<char, std::int64_t, 0>;

// Grid channels of at least two zones' worth of cells are stored as zoned records by default.
constexpr std::int64_t kDefaultZoneCells = std::int64_t(1) << 20;

struct CodecSettings {
    int bits = 16;      // 20 or more: raw floats; 1 to 19: 2^bits steps over the block's range
    float step = 0.0f;  // the quantisation step when bits is 0 or less
    int passes = 1;     // differencing passes
    // Grid channels: cells per zone of a zoned record (whole layers along z, at least one per
    // zone); a channel of fewer than two zones' worth, and every channel when this is 0 or
    // less, is one single record. Particle channels are always single records.
    std::int64_t zoneCells = kDefaultZoneCells;
};

// Replaces `out` with the record of the dims[0] x ... x dims[N-1] floats at `values` (dims[0]
// fastest). False when memory ran out or the block is too large for a record; `out` is then
// empty.
template <int N>
bool encodeCodecRecord(const float* values, const std::int32_t (&dims)[N],
                       const CodecSettings& settings, ByteArray& out);

// Replaces `out` with the record of a grid channel of dims[0] x dims[1] x dims[2] floats: a
// zoned record of slabs along z when settings.zoneCells asks for one, else a single record.
// The slabs share the whole channel's quantisation step (for bits 1 to 19, the channel's range
// over 2^bits), so zones cost only their headers and the values of a slab do not depend on the
// other slabs' ranges. The slabs are encoded in parallel on the task pool when there is one.
// False when memory ran out or the channel is too large for a record; `out` is then empty.
bool encodeGridRecord(const float* values, const std::int32_t (&dims)[3],
                      const CodecSettings& settings, ByteArray& out);

// Appends n bytes to `out`; false (and `out` empty) when memory ran out.
bool appendBytes(ByteArray& out, const void* bytes, std::int64_t n);
