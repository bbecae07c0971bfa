// Every valid sample frame, damaged at seeded random places many thousands of times: each
// damaged file must load cleanly or be refused with a result code, and a frame that loads must
// survive being used as a host would.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "codec/SGCompressor.h"
#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "support/CacheFileBuilder.h"
#include "support/Damage.h"
#include "support/ExerciseFrame.h"
#include "support/SampleFrames.h"

namespace {

TEST(DamageSweep, EveryDamagedSampleFrameLoadsCleanlyOrIsRefused) {
    std::mt19937 rng(20261218);
    int loaded = 0, refused = 0;
    const int files = osk::test::sweepSize("OSK_SWEEP_ITERATIONS", 5000);
    for (const auto& sample : osk::test::sampleFrames()) {
        for (int i = 0; i < files; ++i) {
            std::string bytes = osk::test::damage(sample.second, rng);
            if (rng() % 4 == 0) bytes = osk::test::damage(bytes, rng);  // sometimes twice
            auto* frame = new MirelanFrameData;
            osk::cachefile::MemorySource source(bytes.data(),
                                                static_cast<std::int64_t>(bytes.size()));
            int result = osk::cachefile::importOskFrame(*frame, source, "damaged.osk", false);
            ASSERT_TRUE(result == 0 || result == 3 || result == 4)
                << sample.first << " iteration " << i << " result " << result;
            if (result == 0) {
                osk::test::exerciseFrame(*frame);
                ++loaded;
            } else {
                ++refused;
            }
            delete frame;
        }
    }
    // Both outcomes occur: the damage is neither always harmless nor always fatal.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace

namespace {

using osk::test::CacheFileBuilder;

int loadFromMemory(MirelanFrameData& frame, const std::string& bytes) {
    osk::cachefile::MemorySource source(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    return osk::cachefile::importOskFrame(frame, source, "damaged.osk", false);
}

// Found by the sweep: a resolution damaged to 2^31 cells made the packed colour channel fill an
// 8 GiB buffer from an 8-cell stream, and a record of 8 values was expanded into a grid of
// 2^31 cells, leaving the rest of the buffer as it was.
TEST(DamagedGrid, RecordsThatCannotFillTheGridAreRefusedBeforeExpanding) {
    std::string packed(8 * 4, '\x40');
    auto frameOf = [&](std::int32_t nx, std::int32_t ny, std::int32_t nz) {
        CacheFileBuilder f;
        f.magic()
            .mask((1u << 2) | (1u << 18))
            .grid(nx, ny, nz,
                  osk::test::joinRecords(
                      {osk::test::channelRecord(2, osk::test::constantRecord(8, 0.5f)),
                       osk::test::channelRecord(18, osk::test::packedColourPayload(packed))}))
            .end();
        return f.bytes();
    };
    MirelanFrameData huge;  // 2^29 cells: within the cell limit per frame, which 2^31 is not
    ASSERT_EQ(loadFromMemory(huge, frameOf(1024, 1024, 512)), 0);
    EXPECT_EQ(huge.channelData(2), nullptr);
    EXPECT_EQ(huge.channelData(7), nullptr);

    // The same records in a grid of their own size expand.
    MirelanFrameData small;
    ASSERT_EQ(loadFromMemory(small, frameOf(2, 2, 2)), 0);
    ASSERT_NE(small.channelData(2), nullptr);
    EXPECT_EQ(small.channelData(2)[7], 0.5f);
    ASSERT_NE(small.channelData(7), nullptr);
    EXPECT_EQ(small.channelData(7)[7], 64.0f / 255.0f);
}

}  // namespace

namespace {

// Found by valgrind on the sweep: the values between zones, and those of a zone that fails,
// were left as the buffer held them.
TEST(DamagedGrid, ZonedRecordsLeaveNoOldMemoryBetweenOrInTheirZones) {
    std::string coded = osk::test::codedRecord(2, 2, 1, 1.0f, 0.0f, 0, 0, std::string("\0", 1));
    std::string record = osk::test::zonedRecord(
        {0, 8, 12},
        {osk::test::constantRecord(4, 1.0f), osk::test::constantRecord(4, 2.0f), coded});
    std::vector<float> out(16, 7.0f);
    SGCompressor<3> codec;
    ASSERT_TRUE(codec.Decompress(record.data(), static_cast<std::int64_t>(record.size()),
                                 out.data(), static_cast<std::int64_t>(out.size())));
    std::vector<float> expected = {1, 1, 1, 1, 0, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
}

}  // namespace
