// Builds the compressed grid records of a frame from its decoded channels: what a frame filled in
// memory, imported from a foreign file or re-encoded needs before the writer stores it.
#pragma once

#include <cstdint>

#include "cachefile/CodecRecord.h"

class MirelanFrameData;

// Replaces the frame's `comprData` with one record for every channel k of `mask` (bits 0 to 30)
// whose decoded buffer `channels[k]` is present; bit 18 packs channels 7, 8 and 9 (0..1, rounded
// to bytes) into one zlib-packed colour record. The stored value ranges of the channels encoded
// (and of 7, 8, 9 and of the speed 3 when it can be computed) are set from the values. False when
// memory ran out: the frame keeps its old records.
bool encodeGridChannels(MirelanFrameData& frame, std::uint32_t mask, const CodecSettings& settings);

// The smallest and largest finite value of n floats; false when there is none.
bool finiteRange(const float* values, std::int64_t n, float& lo, float& hi);
