/*
 * Builds complete cache files in memory from a fixed 2 x 2 x 2 grid. The same grid tags go into
 * each sample; what differs is the version and what follows the end tag. Records and particle
 * channels are encoded first, then wrapped in groups and chunks, because their byte sizes are
 * stored ahead of them. The result is a list of names and file bytes, in a fixed order.
 */
#include "support/SampleFrames.h"

#include <cstdint>
#include <cstring>

#include "cachefile/CodecRecord.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "frame/PGroup.h"
#include "support/CacheFileBuilder.h"

namespace osk {
namespace test {

namespace {

// A coded record of a 2 x 2 x 2 block, from the encoder.
std::string codedGrid(const std::vector<float>& values, int passes) {
    // The encoder gets only a pointer and the dimensions, so values must hold 2 * 2 * 2 = 8
    // floats.
    CodecSettings settings;
    settings.bits = 12;
    settings.passes = passes;
    ByteArray record;
    const std::int32_t dims[3] = {2, 2, 2};
    encodeCodecRecord<3>(values.data(), dims, settings, record);
    // The explicit length keeps zero bytes inside the record.
    return std::string(record.Data(), static_cast<std::size_t>(record.Count()));
}

// A 2 x 2 x 2 grid with a constant, a raw, a zoned, two coded (one pass, and three passes) and a
// packed colour channel, a transform, a frame number and a step time.
CacheFileBuilder& gridTags(CacheFileBuilder& f) {
    // Four bytes for each of the 8 cells, 32 in all; the first byte runs 0, 30, 60 up to 210, so
    // each cell differs.
    std::string packed;
    for (int i = 0; i < 8; ++i)
        packed += std::string{static_cast<char>(i * 30), static_cast<char>(0x80),
                              static_cast<char>(0xFF), 0};
    // The mask names the same eight channels as the records below: 2, 4, 5, 6, 10, 11, 14 and 18.
    // Change both together. Each record must cover 8 cells; the zoned one does so with two zones
    // of 4, starting at 0 and 4.
    return f.magic()
        .mask((1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 18) | (1u << 10) |
              (1u << 11) | (1u << 14))
        .transform({0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1, 2, 3})
        .grid(2, 2, 2,
              joinRecords({
                  channelRecord(2, constantRecord(8, 0.25f)),
                  channelRecord(4, rawRecord({1, 2, 3, 4, 5, 6, 7, 8})),
                  channelRecord(
                      5, zonedRecord({0, 4}, {constantRecord(4, 1.0f), constantRecord(4, 2.0f)})),
                  channelRecord(6, constantRecord(8, -1.0f)),
                  channelRecord(10, rawRecord({0, 1, 0, 1, 0, 1, 0, 1})),
                  channelRecord(11, codedGrid({0, 0.5f, 1, 1.5f, 0.25f, 0.75f, 2, 3}, 1)),
                  channelRecord(14, codedGrid({4, 1, 0, 2, 8, 0.5f, 3, 6}, 3)),
                  channelRecord(18, packedColourPayload(packed)),
              }))
        .frameNumber(17)
        .stepTime(0.04f);
}

template <class T>
std::string bytesOf(const std::vector<T>& values) {
    // The bytes keep the memory layout of T: five 64-bit IDs become 40 bytes.
    std::string b(values.size() * sizeof(T), '\0');
    if (!values.empty()) std::memcpy(&b[0], values.data(), b.size());
    return b;
}

// Here decoded holds the bytes before packing; particleGroup packs them with the given method.
struct StoredChannel {
    std::int32_t channel, method;
    std::string decoded;
};

// One group of the particle data chunk (1002), each channel packed by its method.
std::string particleGroup(const std::string& name, std::int32_t kind, std::int32_t count,
                          const std::vector<StoredChannel>& channels) {
    // The text "aux-data" only fills the 8 bytes between the particle count and the channel count,
    // so a replacement must have the same length.
    CacheFileBuilder b;
    b.str(name)
        .i32(kind)
        .i32(count)
        .raw("aux-data")
        .i32(static_cast<std::int32_t>(channels.size()));
    for (const StoredChannel& c : channels) {
        ByteArray packed;
        CodecSettings settings;
        // Methods 2 and 3 get 16 bits, the others 32.
        settings.bits = c.method >= 2 && c.method <= 3 ? 16 : 32;
        // The encoder is given no length for the input, so decoded must cover count particles: for
        // 5 particles with 3 floats each, 60 bytes.
        encodeParticleChannel(c.method, MirelanFrameData::PGroup::wordsOf(c.channel), count,
                              c.decoded.data(), packed, settings);
        // The packed size precedes the packed bytes, which is why the channel is encoded before
        // anything of it is written.
        b.i32(c.channel).i32(c.method).i32(static_cast<std::int32_t>(packed.Count()));
        b.raw(std::string(packed.Data(), static_cast<std::size_t>(packed.Count())));
    }
    return b.bytes();
}

// A version 4 frame with the grid above and two particle groups whose channels use all five
// methods: "embers" (unordered IDs, an integer channel) and "sparks" (kind 0x30000, velocity
// from the grid).
std::string frameWithParticles() {
    const std::vector<float> positions = {0.1f, 0.2f, 0.3f, 1.5f, 0.5f,  0.9f, 0.7f, 1.2f,
                                          0.0f, 1.9f, 1.9f, 1.9f, -4.0f, 0.5f, 9.0f};
    const std::vector<float> velocities = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, -1, -1, -1};
    const std::vector<float> sizes = {0.5f, 0.25f, 0.125f, 1.0f, 2.0f};
    // 1000000000000 does not fit in 32 bits and -3 is negative, so an ID survives only if all 64
    // signed bits are kept.
    const std::vector<std::int64_t> ids = {9, 5, 7, 1000000000000LL, -3};
    const std::vector<std::int32_t> tags = {1, 2, 3, 4, 5};
    const std::vector<float> sparkPositions = {0.5f,  0.5f,  0.5f, 1.0f, 0.0f,  1.0f,
                                               0.25f, 0.75f, 0.5f, 3.0f, -1.0f, 0.5f};
    const std::vector<std::int64_t> sparkIds = {1, 2, 3, 4};
    CacheFileBuilder summary;
    // The summary lists the groups in the same order and with the same counts, 5 and 4, as the
    // data chunk below.
    summary.i32(2).str("embers").i32(5).i32(0x141F).i32(0).str("sparks").i32(4).i32(0x403).i32(
        MirelanFrameData::PGroup::kKindGridVelocity);
    for (float v : {-4.0f, 0.0f, 0.0f, 3.0f, 1.9f, 9.0f}) summary.f32(v);
    CacheFileBuilder data;
    data.i32(2);
    data.raw(particleGroup("embers", 0, 5,
                           {{0, 4, bytesOf(positions)},
                            {1, 2, bytesOf(velocities)},
                            {2, 3, bytesOf(sizes)},
                            {3, 1, bytesOf(sizes)},
                            {10, 0, bytesOf(ids)},
                            {12, 1, bytesOf(tags)}}));
    // No channel 1 is stored for this group; its kind says that the velocity comes from the grid.
    data.raw(particleGroup("sparks", MirelanFrameData::PGroup::kKindGridVelocity, 4,
                           {{0, 0, bytesOf(sparkPositions)}, {10, 4, bytesOf(sparkIds)}}));
    CacheFileBuilder f(4);
    gridTags(f).end().dataOffsetWord();
    f.chunk(1000, summary.bytes()).separator();
    f.chunk(1002, data.bytes());
    f.endChunks().trailer();
    return f.bytes();
}

}  // namespace

std::vector<std::pair<std::string, std::string>> sampleFrames() {
    std::vector<std::pair<std::string, std::string>> frames;
    {
        CacheFileBuilder f;
        gridTags(f).end();
        frames.emplace_back("plain", f.bytes());
    }
    for (int version : {2, 3, 4}) {
        CacheFileBuilder f(version);
        gridTags(f).end().dataOffsetWord();
        // No groups: the count 0, then 24 zero bytes in place of the six floats that
        // frameWithParticles writes there.
        f.chunk(1000, CacheFileBuilder().i32(0).raw(std::string(24, '\0')).bytes()).separator();
        // The version 2 sample goes without these two chunks.
        if (version > 2) {
            f.chunk(1001, CacheFileBuilder().str("sample frame").bytes());
            f.chunk(1003, CacheFileBuilder().i32(1).i32(2).f32(0.0f).f32(1.0f).bytes());
        }
        f.endChunks().trailer();
        frames.emplace_back("version" + std::to_string(version), f.bytes());
    }
    frames.emplace_back("particles", frameWithParticles());
    return frames;
}

}  // namespace test
}  // namespace osk
