// The frame's view of the grid codec: expands one channel record of `comprData`.
//
// Both functions are handed the record's payload with its length in bytes, as found by the
// record walk, and the room of the output; nothing is read beyond the payload or written beyond
// the room. False means the record does not decode into that room: the channel is invalid.
#pragma once

#include <cstdint>

template <int N>
class SGCompressor;

// A codec record (every channel but kGridPackedColour) into `out`, which has room for `room`
// floats; `codec` is the channel's compressor, made on first use and kept by the frame.
bool decodeGridRecord(SGCompressor<3>*& codec, const void* payload, std::int64_t payloadBytes,
                      float* out, std::int64_t room);

// The packed colour payload (kGridPackedColour: int64 stream length, then a zlib stream) into
// `cells` four-byte values at `out`; the stream must inflate to exactly that many bytes.
bool inflatePackedColour(const void* payload, std::int64_t payloadBytes, void* out,
                         std::int64_t cells);

// False when the record cannot fill a grid of `cells` cells: a codec record that describes
// another number of values, or a packed colour stream too short to inflate to four bytes a cell.
// Checked before the channel's buffer is allocated, so a damaged resolution never makes a huge
// allocation for a small record.
bool recordCanFillGrid(int channel, const void* payload, std::int64_t payloadBytes,
                       std::int64_t cells);
