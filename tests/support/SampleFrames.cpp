#include "support/SampleFrames.h"

#include "support/CacheFileBuilder.h"

namespace osk {
namespace test {

namespace {

// A 2 x 2 x 2 grid with a constant, a raw, a zoned and a packed colour channel, a transform,
// a frame number and a step time.
CacheFileBuilder& gridTags(CacheFileBuilder& f) {
    std::string packed;
    for (int i = 0; i < 8; ++i)
        packed += std::string{static_cast<char>(i * 30), static_cast<char>(0x80),
                              static_cast<char>(0xFF), 0};
    return f.magic()
        .mask((1u << 2) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 18) | (1u << 10))
        .transform({0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 1, 2, 3})
        .grid(2, 2, 2,
              joinRecords({
                  channelRecord(2, constantRecord(8, 0.25f)),
                  channelRecord(4, rawRecord({1, 2, 3, 4, 5, 6, 7, 8})),
                  channelRecord(
                      5, zonedRecord({0, 4}, {constantRecord(4, 1.0f), constantRecord(4, 2.0f)})),
                  channelRecord(6, constantRecord(8, -1.0f)),
                  channelRecord(10, rawRecord({0, 1, 0, 1, 0, 1, 0, 1})),
                  channelRecord(18, packedColourPayload(packed)),
              }))
        .frameNumber(17)
        .stepTime(0.04f);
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
        f.chunk(1000, CacheFileBuilder().i32(0).raw(std::string(24, '\0')).bytes()).separator();
        if (version > 2) {
            f.chunk(1001, CacheFileBuilder().str("sample frame").bytes());
            f.chunk(1003, CacheFileBuilder().i32(1).i32(2).f32(0.0f).f32(1.0f).bytes());
        }
        f.endChunks().trailer();
        frames.emplace_back("version" + std::to_string(version), f.bytes());
    }
    return frames;
}

}  // namespace test
}  // namespace osk
