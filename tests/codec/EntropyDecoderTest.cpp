// Decoding of entropy-coded streams: the bit order, both forms, the code built from the table,
// runs, and streams the writer never makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/EntropyCoder.h"
#include "support/BitWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Status = EntropyCoder::Status;

std::vector<std::int32_t> decode(const Bytes& stream, std::int64_t count, std::int32_t base,
                                 Status* status = nullptr) {
    EntropyCoder coder;
    EXPECT_TRUE(coder.InitDecoder(stream.data(), std::int64_t(stream.size()), count));
    std::vector<std::int32_t> values(std::size_t(count), -12345);
    Status s = coder.DecodeAndExpand(values.data(), count, base);
    if (status) *status = s;
    return values;
}

using osk::test::BitWriter;

// A coded-form stream with the given table (weights, symbols) followed by raw code bits.
BitWriter codedHeader(const std::vector<std::uint32_t>& weights, int weightBits, int valueBits,
                      std::int32_t minValue = 0) {
    BitWriter w;
    w.put(0, 8);
    w.put(weights.size(), 32);
    w.put(std::uint32_t(minValue), 32);
    w.put(weightBits, 6);
    w.put(valueBits, 6);
    for (std::size_t j = 0; j < weights.size(); ++j) {
        w.put(1, 1);
        w.put(weights[j], weightBits);
        w.put(j, valueBits);
    }
    return w;
}

TEST(EntropyDecoder, GoldenStreams) {
    EXPECT_EQ(decode({0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x42, 0x70, 0x4B}, 4, 10),
              (std::vector<std::int32_t>{10, 10, 11, 10}));
    EXPECT_EQ(decode({0x02, 0x05, 0, 0, 0, 0x80, 0, 0}, 4, 0),
              (std::vector<std::int32_t>{5, 5, 5, 7}));
    EXPECT_EQ(decode({0x04, 0xFC, 0xFF, 0xFF, 0xFF, 0x0B}, 5, 10),
              (std::vector<std::int32_t>(5, 17)));
}

TEST(EntropyDecoder, DirectFieldIsReadLeastSignificantBitFirst) {
    BitWriter w;
    w.put(3, 8);
    w.put(std::uint32_t(-2), 32);
    w.put(1, 1);
    w.put(0, 1);
    w.put(1, 1);
    EXPECT_EQ(decode(w.bytes, 1, 0), (std::vector<std::int32_t>{3}));
}

// The codes the table's order and weights give, as bit strings in reading order.
TEST(EntropyDecoder, CodesFollowTheTableSplits) {
    struct Case {
        std::vector<std::uint32_t> weights;
        std::vector<std::vector<int>> codes;
    };
    const Case cases[] = {
        {{4, 2, 4}, {{0, 0}, {0, 1}, {1}}},
        {{4, 3, 3}, {{0}, {1, 0}, {1, 1}}},
        {{1, 1, 1}, {{0}, {1, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        BitWriter w = codedHeader(c.weights, 4, 2);
        std::vector<std::int32_t> expected;
        for (std::size_t s = 0; s < c.codes.size(); ++s) {
            for (int b : c.codes[s]) w.put(b, 1);
            expected.push_back(std::int32_t(s));
        }
        EXPECT_EQ(decode(w.bytes, std::int64_t(expected.size()), 0), expected);
    }
}

TEST(EntropyDecoder, OneSymbolTableReadsNoBitsPerValue) {
    BitWriter w = codedHeader({9}, 4, 3, 2);
    // symbol 0 + minValue 2 + base 5
    EXPECT_EQ(decode(w.bytes, 3, 5), (std::vector<std::int32_t>{7, 7, 7}));
}

TEST(EntropyDecoder, FirstEntryWithoutWeightHasWeightZero) {
    // Entry 0 without weight (0), entry 1 weight 1: the root split puts entry 0 under bit 0.
    BitWriter w;
    w.put(0, 8);
    w.put(2, 32);
    w.put(0, 32);
    w.put(2, 6);
    w.put(1, 6);
    w.put(0, 1);
    w.put(0, 1);
    w.put(1, 1);
    w.put(1, 2);
    w.put(1, 1);
    w.put(1, 1);
    EntropyCoder coder;
    // total 1, half 0: s(0) = 0 reaches half; split after entry 0.
    ASSERT_TRUE(coder.InitDecoder(w.bytes.data(), std::int64_t(w.bytes.size()), 2));
    EXPECT_EQ(coder.DecodeValue(), 1);
}

TEST(EntropyDecoder, Runs) {
    Status status;
    // Literal 7 then run -4 with base 10, in a 5-value array: ends exactly, no stop.
    EXPECT_EQ(decode({0x04, 0xFC, 0xFF, 0xFF, 0xFF, 0x0B}, 5, 10, &status),
              (std::vector<std::int32_t>(5, 17)));
    EXPECT_EQ(status, Status::complete);
    // The same run in 3 values: copies fill the array, then the stream stops.
    EXPECT_EQ(decode({0x04, 0xFC, 0xFF, 0xFF, 0xFF, 0x0B}, 3, 10, &status),
              (std::vector<std::int32_t>(3, 17)));
    EXPECT_EQ(status, Status::runTooLong);
}

// Streams the writer never makes: each is refused at InitDecoder, or stops decoding with a
// status, and never leaves an array element unwritten.
TEST(EntropyDecoder, HostileStreams) {
    struct Case {
        const char* what;
        Bytes stream;
        bool initOk;
        Status status;
        std::vector<std::int32_t> values;
    };
    BitWriter unbuilt = codedHeader({1, 0}, 1, 1);  // total 1, half 0: split before 0
    BitWriter tooWide = codedHeader({1, 1}, 1, 33);
    BitWriter noSymbols = codedHeader({}, 1, 1);
    BitWriter shortTable = codedHeader({1, 1, 1}, 2, 2);
    shortTable.bytes.resize(shortTable.bytes.size() - 1);
    BitWriter hugeCount;
    hugeCount.put(0, 8);
    hugeCount.put(0x7FFFFFFF, 32);
    hugeCount.put(0, 32 + 12);
    // Three symbols for two values; three whose codes (at least a bit each) cannot fit behind
    // the table in the last byte.
    BitWriter moreSymbolsThanValues = codedHeader({1, 1, 1}, 1, 2);
    moreSymbolsThanValues.put(0b11010, 5);
    BitWriter noRoomForCodes;  // entries 1 and 2 repeat the weight of entry 0
    noRoomForCodes.put(0, 8).put(3, 32).put(0, 32).put(1, 6).put(2, 6);
    noRoomForCodes.put(1, 1).put(1, 1).put(0, 2).put(0, 1).put(1, 2).put(0, 1).put(2, 2);
    BitWriter minRun;  // direct form, 32 bits: literal 1, then -2^31
    minRun.put(32, 8);
    minRun.put(0, 32);
    minRun.put(1, 32);
    minRun.put(0x80000000u, 32);
    const Case cases[] = {
        {"empty", {}, false, Status::malformed, {0, 0}},
        {"cut inside minValue", {0x04, 0xFC}, false, Status::malformed, {0, 0}},
        {"directBits 33", {33, 0, 0, 0, 0, 0xFF}, false, Status::malformed, {0, 0}},
        {"valueBits 33", tooWide.bytes, false, Status::malformed, {0, 0}},
        {"no symbols", noSymbols.bytes, false, Status::malformed, {0, 0}},
        {"unbuilt node", unbuilt.bytes, false, Status::malformed, {0, 0}},
        {"table cut short", shortTable.bytes, false, Status::malformed, {0, 0}},
        {"count beyond the bytes", hugeCount.bytes, false, Status::malformed, {0, 0}},
        {"more symbols than values", moreSymbolsThanValues.bytes, false, Status::malformed, {0, 0}},
        {"no room for the codes", noRoomForCodes.bytes, false, Status::malformed, {0, 0, 0}},
        {"values cut short", {0x04, 0, 0, 0, 0, 0x21}, true, Status::truncated, {1, 2, 0}},
        {"run marker first", {0x04, 0xFC, 0xFF, 0xFF, 0xFF, 0x00}, true, Status::malformed, {0, 0}},
        {"run of -2^31", minRun.bytes, true, Status::runTooLong, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EntropyCoder coder;
        EXPECT_EQ(coder.InitDecoder(c.stream.data(), std::int64_t(c.stream.size()),
                                    std::int64_t(c.values.size())),
                  c.initOk);
        std::vector<std::int32_t> values(c.values.size(), -7);
        EXPECT_EQ(coder.DecodeAndExpand(values.data(), std::int64_t(values.size()), 0), c.status);
        EXPECT_EQ(values, c.values);
    }
}

TEST(EntropyDecoder, DecodeValueFailsOnceTheStreamEnds) {
    EntropyCoder coder;
    const Bytes stream = {0x08, 0, 0, 0, 0, 0x2A};  // direct, 8 bits: one value 42
    ASSERT_TRUE(coder.InitDecoder(stream.data(), std::int64_t(stream.size()), 2));
    EXPECT_EQ(coder.DecodeValue(), 42);
    EXPECT_FALSE(coder.failed());
    EXPECT_EQ(coder.DecodeValue(), 0);
    EXPECT_TRUE(coder.failed());
}

}  // namespace
