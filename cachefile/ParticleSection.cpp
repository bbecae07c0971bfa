#include "cachefile/ParticleSection.h"

// The particle section is not read yet: the chunks are skipped whole, so the frame opens with
// its grid and without groups, and a particle block of the tag stream, which carries no size,
// makes the file unreadable rather than misread.

namespace osk {
namespace cachefile {

void readParticleSummary(CacheReader& reader, std::int64_t chunkSize) {
    reader.skip(chunkSize, "");
    reader.particleSummarySeen = true;
}

void readParticleData(CacheReader& reader, std::int64_t chunkSize) {
    reader.skip(chunkSize, "");
}

void readParticleBlock(CacheReader& reader, std::int32_t) {
    reader.particleSummarySeen = true;
    CacheReader::fail("");
}

void destroyParticleBboxJob(MTComputeParticlesBbox*) {
    // No job object is ever made while particle blocks are refused.
}

}  // namespace cachefile
}  // namespace osk
