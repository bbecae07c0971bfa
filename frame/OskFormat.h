// The numbers of an "osk" cache file, defined once for the reader, the writer, the tools and the
// plug-in boundary: the container (magic, tags, chunks, trailer), the header block `frameInfo`,
// the block of grid records, the particle section. The codec's own record layout (markers,
// methods, header sizes) comes with codec/RecordHeader.h and the channel numbers with
// oskloader/constants.h; both are part of this header.
//
// Layout of the oska2 file the writer makes: "OSKA", the tag stream (tags 1, 2, 3, 4, 5, 9,
// 10, 11, 12, then 0), the data offset word, chunk 1000, the separator, chunks 1001, 1002 and
// 1003, the end of chunks, then the trailer: the data offset (int64; int32 up to version 3),
// the version (int32) and "OSKA2MRL". A plain file is "OSKA" and the tag stream alone.
#pragma once

#include <cstdint>

#include "codec/RecordHeader.h"
#include "oskloader/constants.h"

namespace osk {
namespace format {

// ---- container -------------------------------------------------------------------------------

constexpr char kMagic[4] = {'O', 'S', 'K', 'A'};
constexpr char kTrailerMarker[8] = {'O', 'S', 'K', 'A', '2', 'M', 'R', 'L'};

// The version the writer writes. Data offsets and chunk sizes are int64 from version 4 on,
// int32 before; up to version 2 the chunk area ends behind the particle summary.
constexpr std::int32_t kVersion = 4;
constexpr std::int32_t kFirstWideVersion = 4;
constexpr std::int32_t kLastSummaryOnlyVersion = 2;

// The trailer, by its distance from the end of the file.
constexpr std::int64_t kTrailerMarkerFromEnd = 8;
constexpr std::int64_t kTrailerVersionFromEnd = 12;
constexpr std::int64_t kTrailerWideOffsetFromEnd = 20;  // version 4 and later
constexpr std::int64_t kTrailerOffsetFromEnd = 16;      // up to version 3

enum ChunkId : std::int32_t {
    kChunkParticleSummary = 1000,
    kChunkComment = 1001,
    kChunkParticleData = 1002,
    kChunkChannelRanges = 1003,
    kChunkEnd = 9999999,  // has no size
};

constexpr std::int32_t kSummarySeparator = 100000;  // behind chunk 1000, outside any chunk
constexpr std::int32_t kDataOffsetWord = 13;        // the word the data offset points at

// The tag stream: an int32 tag, then its payload. Any other value ends the stream.
enum Tag : std::int32_t {
    kTagEnd = 0,
    kTagChannelMask = 1,      // uint32
    kTagGridTransform = 2,    // 12 f32
    kTagGridBlock = 3,        // 3 int32 resolution, int32 words, the grid record block
    kTagFrameNumber = 4,      // int32
    kTagStepTime = 5,         // f32
    kTagAuxTransform = 6,     // 12 f32, auxTm[0]
    kTagRawParticles = 7,     // a particle block of raw channels
    kTagFrameTime = 8,        // f32, the frame time
    kTagInfoWord = 9,         // 4 bytes of frameInfo (kInfoTag9Bytes), then f32 auxFloat
    kTagTimes = 10,           // f64 frame time, f64 second time
    kTagAuxTransforms = 11,   // 3 x 12 f32 auxTm, 8 bytes of frameInfo (kInfoTag11Bytes)
    kTagFrameInfo = 12,       // uint32 n, n bytes of frameInfo
    kTagCodedParticles = 13,  // a particle block of codec records
};

// ---- frameInfo: the header block a frame carries whole -----------------------------------------

constexpr int kFrameInfoBytes = 392;
constexpr int kInfoFrameTime = 8;     // f64
constexpr int kInfoSecondTime = 16;   // f64
constexpr int kInfoTag9Bytes = 348;   // 4 bytes older files carry with tag 9
constexpr int kInfoTag11Bytes = 384;  // 8 bytes older files carry with tag 11

// ---- the grid record block (comprData) ---------------------------------------------------------
//
// Records of a channel index (int32), a payload length L > 0 in words (int32) and L words of
// payload: a codec record (codec/RecordHeader.h), or for kGridPackedColour an int64 stream
// length then that many bytes of one zlib stream of a 4-byte value per cell (byte 2 red, byte 1
// green, byte 0 blue).
constexpr std::int64_t kRecordHeaderWords = 2;
constexpr std::int64_t kPackedLengthBytes = 8;

// ---- the particle section ----------------------------------------------------------------------

// Sub-tags behind a group of a particle block.
enum GroupSubTag : std::int32_t {
    kSubTagEnd = 0,
    kSubTagKind = 1,      // int32
    kSubTagCodedIds = 2,  // int32 size, an entropy-coded stream of the IDs
    kSubTagAuxValue = 3,  // 8 bytes
};

// How a particle channel is stored.
enum ParticleMethod : std::int32_t {
    kMethodStored = 0,            // the decoded bytes themselves
    kMethodZlib = 1,              // one zlib stream of them
    kMethodCodec = 2,             // a one-dimensional codec record, particle-major
    kMethodCodecByComponent = 3,  // the same, word 0 of every particle, then word 1, ...
    kMethodBitPlanes = 4,         // one zlib stream of bit planes
};

// The group kind of a group whose velocity is taken from the frame's grid.
constexpr std::int32_t kGroupKindGridVelocity = 0x30000;

}  // namespace format
}  // namespace osk
