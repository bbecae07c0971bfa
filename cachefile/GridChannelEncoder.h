// Builds the compressed grid records of a frame from its decoded channels: what a frame filled in
// memory, imported from a foreign file or re-encoded needs before the writer stores it.
#pragma once

#include <cstdint>

#include "cachefile/CodecRecord.h"

class MirelanFrameData;

// Replaces the frame's `comprData` with one record for every channel k of `mask` (bits 0 to 30)
// whose decoded buffer `channels[k]` is present; the bit of kGridPackedColour packs red, green
// and blue (0..1, rounded to bytes) into one zlib-packed colour record. The stored value ranges
// of the channels encoded (and of the three colours and of the speed when it can be computed)
// are set from the values. False when memory ran out: the frame keeps its old records.
bool encodeGridChannels(MirelanFrameData& frame, std::uint32_t mask, const CodecSettings& settings);

// The smallest and largest finite value of n floats; false when there is none.
bool finiteRange(const float* values, std::int64_t n, float& lo, float& hi);
