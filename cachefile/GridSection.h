// The grid section of a cache file: tags 1 to 3 of the tag stream and chunk 1003.
//
// Each handler is called with the source at the first byte of its payload and fills the frame
// as the file says. The compressed channel records are kept exactly as stored (`comprData`);
// they are expanded only when the host first asks for a channel.
#pragma once

#include <cstdint>

#include "cachefile/CacheReader.h"

namespace osk {
namespace cachefile {

// Tag 1: the channel mask; its bit 31 is also the frame's backup-frame flag.
void readChannelMask(CacheReader& reader);
// Tag 2: the grid transform, 12 floats.
void readGridTransform(CacheReader& reader);
// Tag 3: the resolution and the block of compressed channel records. A resolution with a
// negative component, or more cells than the library takes, makes the file broken; a second
// tag 3 replaces the block of the first.
void readGridBlock(CacheReader& reader);
// Chunk 1003 of `chunkSize` bytes: the stored minimum and maximum per channel. More entries
// than the chunk holds make the file broken.
void readChannelRanges(CacheReader& reader, std::int64_t chunkSize);

}  // namespace cachefile
}  // namespace osk
