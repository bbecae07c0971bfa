// Zoned records on the calling thread: zones fill their stretches in table order, and zones
// that are damaged or point outside the record or the output fail alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/RecordBuilder.h"
#include "codec/SGCompressor.h"
#include "jobs/StdThreadManager.h"
#include "jobs/TaskPool.h"
#include "support/DebugCapture.h"

namespace {

using osk::test::constantRecord;
using osk::test::RecordBuilder;
using osk::test::zonedRecord;

std::vector<float> expandZoned(const RecordBuilder& r, std::size_t room, bool expectOk = true) {
    SGCompressor<3> codec;
    std::vector<float> out(room, -1.0f);
    EXPECT_EQ(codec.Decompress(r.data(), r.size(), out.data(), std::int64_t(out.size())), expectOk);
    return out;
}

TEST(ZonedRecord, ZonesFillTheirStretches) {
    auto r = zonedRecord({{0, constantRecord(2, 1.0f).bytes}, {2, constantRecord(3, 2.0f).bytes}});
    EXPECT_EQ(expandZoned(r, 5), (std::vector<float>{1, 1, 2, 2, 2}));
}

TEST(ZonedRecord, NoZonesWritesNothing) {
    EXPECT_EQ(expandZoned(zonedRecord({}), 3), std::vector<float>(3, -1.0f));
}

TEST(ZonedRecord, WarnsWithoutThreadManager) {
    osk::test::DebugCapture capture;
    SGCompressor<3> codec;
    auto r = zonedRecord({{0, constantRecord(1, 1.0f).bytes}, {1, constantRecord(1, 2.0f).bytes}});
    std::vector<float> out(2);
    ASSERT_TRUE(codec.Decompress(r.data(), r.size(), out.data(), 2));
    EXPECT_NE(capture.all().find("Please check the SGCompressor implementation.\n"),
              std::string::npos);
    EXPECT_NE(capture.all().find("FORCED to 1"), std::string::npos);
}

TEST(ZonedRecord, DamagedZonesFailAlone) {
    RecordBuilder badMarker;
    badMarker.u16(0xFC05).u8(1).i32(1).f32(9.0f);
    auto nested = zonedRecord({{0, constantRecord(1, 9.0f).bytes}});
    struct Case {
        const char* what;
        RecordBuilder record;
        std::vector<float> expected;
    };
    RecordBuilder inOutside = zonedRecord({{0, constantRecord(2, 1.0f).bytes}});
    inOutside.bytes[8] = 0x40;  // inOffset of zone 0 past the record
    RecordBuilder inNegative = zonedRecord({{0, constantRecord(2, 1.0f).bytes}});
    inNegative.bytes[11] = 0xFF;
    const Case cases[] = {
        {"unknown marker",
         zonedRecord({{0, constantRecord(2, 1.0f).bytes}, {2, badMarker.bytes}}),
         {1, 1, -1, -1}},
        {"nested zoned record",
         zonedRecord({{0, constantRecord(2, 1.0f).bytes}, {2, nested.bytes}}),
         {1, 1, -1, -1}},
        {"zone beyond the output",
         zonedRecord({{0, constantRecord(2, 1.0f).bytes}, {3, constantRecord(2, 2.0f).bytes}}),
         {1, 1, -1, -1}},
        {"negative output offset",
         zonedRecord({{-1, constantRecord(2, 1.0f).bytes}}),
         {-1, -1, -1, -1}},
        {"record offset past the record", inOutside, {-1, -1, -1, -1}},
        {"negative record offset", inNegative, {-1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(expandZoned(c.record, 4), c.expected);
    }
}

TEST(ZonedRecord, TablesBeyondTheRecordFail) {
    RecordBuilder r;
    r.u16(0xFC02).u16(3).i32(0).i32(0);
    EXPECT_EQ(expandZoned(r, 2, false), std::vector<float>(2, -1.0f));
}

// Slabs of a 16x8x24 block, coded: the same record expanded on the caller's thread and on a
// thread manager gives the same floats.
RecordBuilder codedSlabs(int slabs, std::vector<float>& block, bool overlap = false) {
    const std::int32_t x = 16, y = 8, zPerSlab = 24 / slabs;
    block.resize(std::size_t(x * y * 24));
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = float(i % 97) * 0.5f;
    std::vector<osk::test::ZoneSpec> zones;
    for (int k = 0; k < slabs; ++k) {
        SGCompressor<3> encoder;
        const std::int32_t dims[] = {x, y, zPerSlab};
        std::int64_t first = std::int64_t(k) * x * y * zPerSlab;
        encoder.Compress(block.data() + first, dims, 16, 0.0f, 1 + k % 3);
        const auto& out = encoder.outputBytes();
        std::int32_t at = std::int32_t(first);
        if (overlap && k == 1) at -= 5;
        zones.push_back({at, std::vector<std::uint8_t>(out.Data(), out.Data() + out.Count())});
    }
    return zonedRecord(zones);
}

TEST(ZonedRecord, ThreadedAndSequentialExpansionsAgree) {
    std::vector<float> block;
    RecordBuilder r = codedSlabs(8, block);
    std::vector<float> sequential = expandZoned(r, block.size());

    ZUtils::StdThreadManager manager;
    SGCompressor<3> codec(&manager);
    std::vector<float> threaded(block.size(), -1.0f);
    for (int run = 0; run < 2; ++run)  // the zone jobs are kept for the second run
        ASSERT_TRUE(
            codec.Decompress(r.data(), r.size(), threaded.data(), std::int64_t(threaded.size())));
    EXPECT_EQ(codec.jobCountNow(), 8);
    EXPECT_EQ(threaded, sequential);
    EXPECT_NE(sequential[100], -1.0f);
}

// Zones that overlap in the output (which no encoder writes) are refused on both paths, so a
// short record cannot make the decoder expand one stretch again and again.
TEST(ZonedRecord, OverlappingZonesAreRefused) {
    std::vector<float> block;
    RecordBuilder r = codedSlabs(8, block, /*overlap=*/true);
    expandZoned(r, block.size(), false);
    ZUtils::StdThreadManager manager;
    SGCompressor<3> codec(&manager);
    std::vector<float> threaded(block.size(), -1.0f);
    EXPECT_FALSE(
        codec.Decompress(r.data(), r.size(), threaded.data(), std::int64_t(threaded.size())));
    auto same =
        zonedRecord({{0, constantRecord(4, 1.0f).bytes}, {0, constantRecord(4, 2.0f).bytes}});
    expandZoned(same, 4, false);
}

TEST(ZonedRecord, ManyZonesStayOnTheCaller) {
    std::vector<osk::test::ZoneSpec> zones;
    const int count = SGCompressor<3>::kMaxParallelZones + 1;
    for (int k = 0; k < count; ++k) zones.push_back({k, constantRecord(1, float(k)).bytes});
    RecordBuilder r = zonedRecord(zones);
    ZUtils::StdThreadManager manager;
    SGCompressor<3> codec(&manager);
    std::vector<float> out(static_cast<std::size_t>(count));
    ASSERT_TRUE(codec.Decompress(r.data(), r.size(), out.data(), count));
    EXPECT_EQ(out[count - 1], float(count - 1));
    EXPECT_EQ(manager.threadCount(), 0);
}

// On the task pool, zones are shared among its threads: every value is what the caller alone
// makes, also when zones are damaged (each fails alone, its stretch zeroed) or gaps are left.
TEST(ThreadsZonedRecord, OnTheTaskPoolEveryValueIsWhatTheCallerMakes) {
    std::vector<float> block;
    const RecordBuilder whole = codedSlabs(8, block);
    osk::jobs::TaskPool pool(4);
    for (int damage = 0; damage < 12; ++damage) {
        RecordBuilder r = whole;
        if (damage > 0) r.bytes[r.bytes.size() * std::size_t(damage) / 13] ^= 0x5A;
        std::vector<float> sequential(block.size() + 3, -1.0f), pooled = sequential;
        SGCompressor<3> alone;
        const bool okAlone = alone.Decompress(r.data(), r.size(), sequential.data(),
                                              std::int64_t(sequential.size()));
        osk::jobs::TaskPool* had = osk::jobs::exchangeTaskPool(&pool);
        SGCompressor<3> shared;
        const bool okPooled = shared.Decompress(r.data(), r.size(), pooled.data(),
                                                std::int64_t(pooled.size()));
        osk::jobs::exchangeTaskPool(had);
        EXPECT_EQ(okPooled, okAlone) << damage;
        EXPECT_EQ(pooled, sequential) << damage;
        EXPECT_EQ(shared.jobCountNow(), 0);  // no zone jobs, no threads held
    }
}

}  // namespace
