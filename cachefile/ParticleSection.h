// The particle section of a cache file: the hooks ImportOsk calls for it.
//
// Each hook reads through the CacheReader's checked primitives (which log and throw
// IOErrException on any failure) and is called with the source standing at the first payload
// byte of its chunk or tag:
//   - chunk 1000, the particle summary: the payload only; ImportOsk reads the separator word
//     behind it. The hook marks reader.particleSummarySeen.
//   - chunk 1002, the particle data: called only when the reader is not in header-only mode
//     (ImportOsk skips the chunk by its size otherwise).
//   - tags 7 and 13, the particle blocks of the tag stream: the whole block, up to and including
//     the end sub-tag of its last group. The hook marks reader.particleSummarySeen.
// `chunkSize` is the chunk's size field as stored, already checked to be 0 or more and no larger
// than the bytes that remain. The hooks fill the frame's `groups` and `particleBox`.
#pragma once

#include <cstdint>

#include "cachefile/CacheReader.h"

namespace osk {
namespace cachefile {

void readParticleSummary(CacheReader& reader, std::int64_t chunkSize);
void readParticleData(CacheReader& reader, std::int64_t chunkSize);
// tag is 7 (raw channel values) or 13 (coded channels).
void readParticleBlock(CacheReader& reader, std::int32_t tag);

}  // namespace cachefile
}  // namespace osk
