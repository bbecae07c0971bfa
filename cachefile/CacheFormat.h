// The words of the "osk" container: chunk ids, the separator, the trailer's marker.
#pragma once

#include <cstdint>

namespace osk {
namespace cachefile {

constexpr char kMagic[4] = {'O', 'S', 'K', 'A'};
constexpr char kTrailerMarker[8] = {'O', 'S', 'K', 'A', '2', 'M', 'R', 'L'};

enum ChunkId : std::int32_t {
    kChunkParticleSummary = 1000,
    kChunkComment = 1001,
    kChunkParticleData = 1002,
    kChunkChannelRanges = 1003,
    kChunkEnd = 9999999,
};

constexpr std::int32_t kSummarySeparator = 100000;  // behind chunk 1000, outside any chunk
constexpr std::int32_t kDataOffsetWord = 13;        // the word the data offset points at

}  // namespace cachefile
}  // namespace osk
