// Expansion of single records: raw, constant and coded, and the records that are refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/RecordBuilder.h"
#include "codec/SGCompressor.h"
#include "support/AllocationBudget.h"
#include "support/BitWriter.h"

namespace {

using osk::test::codedRecord;
using osk::test::constantRecord;
using osk::test::rawRecord;
using osk::test::RecordBuilder;

template <int N>
std::vector<float> expand(const RecordBuilder& r, std::size_t room, bool expectOk = true) {
    SGCompressor<N> codec;
    std::vector<float> out(room, -1.0f);
    EXPECT_EQ(codec.Decompress(r.data(), r.size(), out.data(), std::int64_t(out.size())), expectOk);
    return out;
}

TEST(SingleRecord, RawAndConstant) {
    EXPECT_EQ(expand<3>(constantRecord(5, 2.5f), 5), std::vector<float>(5, 2.5f));
    EXPECT_EQ(expand<1>(rawRecord({1.0f, -2.0f, 3.5f}), 3),
              (std::vector<float>{1.0f, -2.0f, 3.5f}));
}

TEST(SingleRecord, GoldenCodedRecordOfOneDimension) {
    RecordBuilder r;
    r.raw({0x01, 0xFC, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00,
           0x40, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00});
    EXPECT_EQ(expand<1>(r, 4), (std::vector<float>{2.0f, 2.5f, 3.0f, 3.5f}));
}

// Direct-form stream of 8-bit values 0..255 (minValue 0) holding `ints` exactly.
std::vector<std::uint8_t> directStream8(const std::vector<int>& ints) {
    std::vector<std::uint8_t> s = {8, 0, 0, 0, 0};
    for (int v : ints) s.push_back(std::uint8_t(v));
    return s;
}

TEST(SingleRecord, IntegrationPasses) {
    struct Case {
        unsigned passes;
        std::vector<float> expected;
    };
    // Decoded integers 3, 1, 1, 2 (scale 1, offset 0).
    const Case cases[] = {
        {0, {3, 1, 1, 2}},
        {1, {3, 4, 5, 7}},
        {2, {3, 4, 6, 10}},
        {4, {3, 4, 6, 11}},  // pass 4 changes nothing; 3 gives 3, 1, 1, 3; 2 gives 3, 1, 2, 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        EXPECT_EQ(
            expand<1>(codedRecord({4}, 1.0f, 0.0f, 0, c.passes, directStream8({3, 1, 1, 2})), 4),
            c.expected);
    }
}

TEST(SingleRecord, IntegrationRunsAlongEveryAxis) {
    // A 2x2x2 block of ones with one pass: each axis adds its predecessor.
    auto out = expand<3>(
        codedRecord({2, 2, 2}, 1.0f, 0.0f, 0, 1, directStream8({1, 1, 1, 1, 1, 1, 1, 1})), 8);
    EXPECT_EQ(out, (std::vector<float>{1, 2, 2, 4, 2, 4, 4, 8}));
}

TEST(SingleRecord, ConversionAndTinyOffset) {
    // 3 * (1 / 3) in single precision, then + offset: positive offsets below 1e-20 are 0.
    const float inv = 1.0f / 3.0f;
    const float product = 3.0f * inv;
    auto out = expand<1>(codedRecord({1}, 3.0f, 5e-21f, 0, 0, directStream8({3})), 1);
    EXPECT_EQ(out[0], product);
    out = expand<1>(codedRecord({1}, 3.0f, -5e-21f, 0, 0, directStream8({3})), 1);
    EXPECT_EQ(out[0], product + -5e-21f);
}

// Records that are refused leave the output as it was; a stream that ends early fails the
// record but writes every value.
TEST(SingleRecord, RefusedRecords) {
    struct Case {
        const char* what;
        RecordBuilder record;
        std::size_t room;
        bool threeD = false;
    };
    RecordBuilder badMarker;
    badMarker.u16(0xFC03).u8(1).i32(1).f32(1.0f);
    RecordBuilder badMethod;
    badMethod.u16(0xFC01).u8(3).i32(1).f32(1.0f);
    RecordBuilder rawCut = rawRecord({1, 2, 3});
    rawCut.bytes.pop_back();
    RecordBuilder headerCut = codedRecord({4}, 1, 0, 0, 0, {});
    headerCut.bytes.pop_back();
    const Case cases[] = {
        {"unknown marker", badMarker, 4},
        {"unknown method", badMethod, 4},
        {"raw values beyond the record", rawCut, 4},
        {"raw count beyond the output", rawRecord({1, 2, 3}), 2},
        {"negative count", constantRecord(-1, 1.0f), 4},
        {"constant count beyond the output", constantRecord(5, 1.0f), 4},
        {"coded header cut short", headerCut, 4},
        {"negative dims", codedRecord({2, -1, 2}, 1, 0, 0, 0, directStream8({1})), 4, true},
        {"dims beyond the output", codedRecord({2, 2, 2}, 1, 0, 0, 0, directStream8({1})), 7, true},
        {"dims overflowing 64 bits",
         codedRecord({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, 1, 0, 0, 0, directStream8({1})), 4,
         true},
        {"stream refused", codedRecord({2, 1, 1}, 1, 0, 0, 0, {33, 0, 0, 0, 0}), 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> out =
            c.threeD ? expand<3>(c.record, c.room, false) : expand<1>(c.record, c.room, false);
        EXPECT_EQ(out, std::vector<float>(c.room, -1.0f));
    }
}

// A table of `symbols` entries of one bit each (all but the first repeat its weight and have
// 0-bit symbols) and no codes: a few bytes that once asked for ~100 bytes of tables an entry.
std::vector<std::uint8_t> oneBitEntries(std::int64_t symbols) {
    osk::test::BitWriter w;
    w.put(0, 8).put(std::uint64_t(symbols), 32).put(0, 32).put(1, 6).put(0, 6).put(1, 1).put(1, 1);
    w.bytes.resize(std::size_t((w.bits + symbols - 1 + 7) / 8), 0);
    return w.bytes;
}

// The stream's table is refused before anything is allocated for it when it has more entries
// than the block has values, or more than its bits can hold with a code for each.
TEST(SingleRecord, TablesTheStreamCannotServeAreRefused) {
    struct Case {
        const char* what;
        std::int32_t side;  // of a side x side x side block
        std::int64_t symbols;
    };
    const Case cases[] = {
        {"2^23 entries (1 MiB) for 64 values", 4, std::int64_t(1) << 23},
        {"2^21 entries (256 KiB) for 2^21 values", 128, std::int64_t(1) << 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RecordBuilder record =
            codedRecord({c.side, c.side, c.side}, 1, 0, 0, 0, oneBitEntries(c.symbols));
        std::vector<float> out(std::size_t(c.side) * c.side * c.side, -1.0f);
        SGCompressor<3> codec;
        osk::test::AllocationBudget budget(64 << 20);
        EXPECT_FALSE(
            codec.Decompress(record.data(), record.size(), out.data(), std::int64_t(out.size())));
        EXPECT_TRUE(budget.kept()) << budget.bytes();
    }
}

TEST(SingleRecord, StreamEndingEarlyWritesEveryValue) {
    // Two of four values, one pass: the missing integers count as 0 and are integrated.
    auto out = expand<1>(codedRecord({4}, 1.0f, 0.0f, 0, 1, directStream8({3, 1})), 4, false);
    EXPECT_EQ(out, (std::vector<float>{3, 4, 4, 4}));
}

TEST(SingleRecord, RunOverrunStillExpands) {
    // Literal 7, run -4 in a 3-value block: the run fills the block; the record succeeds.
    auto out =
        expand<1>(codedRecord({3}, 1.0f, 0.0f, 10, 0, {0x04, 0xFC, 0xFF, 0xFF, 0xFF, 0x0B}), 3);
    EXPECT_EQ(out, std::vector<float>(3, 17.0f));
}

TEST(SingleRecord, EmptyBlockTouchesNothing) {
    auto out = expand<3>(codedRecord({0, 5, 5}, 1, 0, 0, 0, {}), 2);
    EXPECT_EQ(out, std::vector<float>(2, -1.0f));
}

}  // namespace
