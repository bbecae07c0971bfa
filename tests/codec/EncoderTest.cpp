// The encoder: golden bytes, run folding, the choice of form, and round trips through the
// decoder over odd block shapes, passes, precisions and steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/EntropyCoder.h"
#include "codec/SGCompressor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Returns a copy, so the bytes stay valid when the same coder encodes again.
Bytes streamOf(const EntropyCoder& coder) {
    const auto& out = coder.outputBytes();
    return Bytes(reinterpret_cast<const std::uint8_t*>(out.Data()),
                 reinterpret_cast<const std::uint8_t*>(out.Data()) + out.Count());
}

template <int N>
Bytes recordOf(const SGCompressor<N>& codec) {
    // A record starts with 3 + 4 * N bytes: two fixed bytes shown in the tests below, then N, or
    // the form, and the sizes. Byte 2 is what the tests read to tell the form: 0 raw, 1 constant,
    // 2 coded integers.
    const auto& out = codec.outputBytes();
    return Bytes(reinterpret_cast<const std::uint8_t*>(out.Data()),
                 reinterpret_cast<const std::uint8_t*>(out.Data()) + out.Count());
}

TEST(Encoder, GoldenStreams) {
    EntropyCoder coder;
    std::vector<std::int32_t> zeros(1000, 0);
    // A table with one symbol needs no code bits per value, so a thousand zeros cost no more than
    // the header and the table.
    EXPECT_EQ(coder.Encode(zeros.data(), zeros.size()), 12);
    EXPECT_EQ(streamOf(coder), (Bytes{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0x4A, 0x10, 0x7D}));

    // 0 to 7 once each: the direct form with width 4 (e = 8 has four binary digits).
    std::vector<std::int32_t> eight = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_GT(coder.Encode(eight.data(), eight.size()), 0);
    // The content takes 8 + 32 + 8 x 4 = 72 bits, or 9 bytes. Streams are padded to whole 4-byte
    // words, hence 12 bytes with three zeros at the end.
    EXPECT_EQ(streamOf(coder), (Bytes{0x04, 0, 0, 0, 0, 0x10, 0x32, 0x54, 0x76, 0, 0, 0}));
}

// Reading and writing keep their state apart: a stream written between two reads of another
// leaves the one being read as it was.
TEST(Encoder, WritingBetweenReadsLeavesTheReadStreamAlone) {
    std::vector<std::int32_t> values;
    // Gives 0, 5, 3, 1, 6, 4, 2 and repeats. No two neighbours are equal, so there are no runs to
    // fold, and the seven values are about equally frequent.
    for (int i = 0; i < 400; ++i) values.push_back((i * 5) % 7);
    EntropyCoder writer;
    ASSERT_GT(writer.Encode(values.data(), values.size()), 0);
    const Bytes stream = streamOf(writer);
    // Pins the form, because the point where the reading pauses below depends on three bits a
    // value.
    ASSERT_EQ(stream[0], 3);  // the direct form, three bits a value

    EntropyCoder coder;
    ASSERT_TRUE(coder.InitDecoder(stream.data(), std::int64_t(stream.size()), std::int64_t(values.size())));
    std::vector<std::int32_t> decoded(values.size());
    coder.beginExpand(std::int64_t(values.size()), 0);
    // Stops after 40 + 100 x 3 = 340 bits, which is halfway through a byte. The bits already
    // fetched must survive the Encode call that follows.
    coder.expandNext(decoded.data(), 100);
    std::vector<std::int32_t> other(5000, 3);
    // One large value among the threes makes this stream differ from the first in both range and
    // symbols, so shared state would spoil the remaining 300 values.
    other[17] = 90000;
    ASSERT_GT(coder.Encode(other.data(), other.size()), 0);
    EXPECT_EQ(coder.expandNext(decoded.data() + 100, std::int64_t(values.size()) - 100),
              EntropyCoder::Status::complete);
    EXPECT_EQ(decoded, values);
}

// A run becomes its first value followed by the negated number of repeats, provided there are at
// least four repeats, the last argument. Six fives have five repeats and give 5, -5; four fives
// have only three and stay as they are.
TEST(Encoder, FoldRuns) {
    struct Case {
        std::vector<std::int32_t> in, out;
    };
    const Case cases[] = {
        {{5, 5, 5, 5, 5, 5, 7}, {5, -5, 7}},
        {{5, 5, 5, 5, 7}, {5, 5, 5, 5, 7}},
        {{1, 1, 2, 2, 2, 2, 2}, {1, 1, 2, -4}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::int32_t> v = c.in;
        // One element more than the input, which also gives the empty case a real buffer. The
        // length passed to foldRuns leaves it out.
        v.resize(v.size() + 1);
        // Source and destination are the same array, so the folding happens in place.
        std::int64_t n = foldRuns(v.data(), v.data(), std::int64_t(c.in.size()), 4);
        v.resize(std::size_t(n));
        EXPECT_EQ(v, c.out);
    }
}

TEST(Encoder, RecordForms) {
    SGCompressor<1> codec;
    const std::int32_t five[] = {5};
    std::vector<float> ones(5, 1.5f);
    // A block of one value needs 3 bytes, one 4-byte size and the value itself: 3 + 4 + 4 = 11,
    // whatever the block's length.
    ASSERT_EQ(codec.Compress(ones.data(), five, 8, 0.0f, 1), 11);
    EXPECT_EQ(recordOf(codec), (Bytes{0x01, 0xFC, 1, 5, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F}));

    std::vector<float> withNan = {1, 2, std::nanf(""), 4, 5};
    // With 8 bits a block containing a NaN turns into a constant block of zero, so its other
    // values are lost as well.
    ASSERT_EQ(codec.Compress(withNan.data(), five, 8, 0.0f, 1), 11);
    EXPECT_EQ(recordOf(codec), (Bytes{0x01, 0xFC, 1, 5, 0, 0, 0, 0, 0, 0, 0}));

    // With 20 bits the same block is kept raw: 7 bytes of header and 5 floats of 4 bytes.
    ASSERT_EQ(codec.Compress(withNan.data(), five, 20, 0.0f, 1), 7 + 20);
    EXPECT_EQ(recordOf(codec)[2], 0);

    // bits 8 over 0..3: scale 256 / 3, integers 0, 85, 171, 256 (passes 0, base 0).
    const std::int32_t four[] = {4};
    std::vector<float> ramp = {0, 1, 2, 3};
    // Values round to the nearest integer: 1 x 256 / 3 = 85.33 gives 85, and 2 x 256 / 3 = 170.67
    // gives 171.
    ASSERT_GT(codec.Compress(ramp.data(), four, 8, 0.0f, 0), 0);
    Bytes r = recordOf(codec);
    float scale;
    std::memcpy(&scale, r.data() + 7, 4);
    EXPECT_EQ(scale, 256.0f / 3.0f);
    EntropyCoder coder;
    // In a one-dimensional record the integer stream begins at byte 20, so both the pointer and
    // the length move by 20.
    ASSERT_TRUE(coder.InitDecoder(r.data() + 20, std::int64_t(r.size()) - 20, 4));
    std::vector<std::int32_t> ints(4);
    coder.DecodeAndExpand(ints.data(), 4, 0);
    EXPECT_EQ(ints, (std::vector<std::int32_t>{0, 85, 171, 256}));
}

TEST(Encoder, IsDeterministic) {
    std::mt19937 rng(7);
    std::vector<float> values(33 * 17 * 9);
    for (float& v : values) v = float(rng() % 50) * 0.25f;
    const std::int32_t dims[] = {33, 17, 9};
    // Two separate codecs, so bytes that depended on leftover or uninitialised memory could differ
    // between the records.
    SGCompressor<3> a, b;
    a.Compress(values.data(), dims, 12, 0.0f, 2);
    b.Compress(values.data(), dims, 12, 0.0f, 2);
    EXPECT_EQ(recordOf(a), recordOf(b));
}

// Every record the encoder writes decodes to the block's quantised values exactly: compare
// with the expected dequantisation computed here from the same quantisation rule.
template <int N>
void roundTrip(const std::vector<std::int32_t>& dims, int bits, float step, int passes,
               std::uint32_t seed, bool smooth) {
    // Multiplied in 64 bits, so that the product of the sizes is not limited to 32.
    std::int64_t total = 1;
    for (std::int32_t d : dims) total *= d;
    std::mt19937 rng(seed);
    std::vector<float> values(static_cast<std::size_t>(total));
    for (std::int64_t i = 0; i < total; ++i)
        values[i] = smooth ? std::sin(float(i) * 0.05f) * 3.0f + 1.0f
                           : float(int(rng() % 2001) - 1000) * 0.01f;
    SGCompressor<N> codec;
    ASSERT_GT(codec.Compress(values.data(), dims.data(), bits, step, passes), 0);
    Bytes record = recordOf(codec);
    // One element more than the block, holding a value the test data cannot contain. It must be
    // unchanged afterwards, which shows that decompression stops at the block's end.
    std::vector<float> out(static_cast<std::size_t>(total) + 1, -99.0f);
    ASSERT_TRUE(codec.Decompress(record.data(), std::int64_t(record.size()), out.data(),
                                 std::int64_t(total)));
    EXPECT_EQ(out[std::size_t(total)], -99.0f);
    if (record[2] == 0) {  // raw: the floats themselves
        // Compared as bytes, since the raw form has to keep the exact bit patterns.
        EXPECT_EQ(std::memcmp(out.data(), values.data(), std::size_t(total) * 4), 0);
        return;
    }
    if (record[2] == 1) {  // constant: a block of one value (none of these holds a NaN)
        for (std::int64_t i = 0; i < total; ++i) ASSERT_EQ(out[i], values[i]) << "value " << i;
        return;
    }
    ASSERT_EQ(record[2], 2);
    float scale, offset;
    std::memcpy(&scale, record.data() + 3 + 4 * N, 4);
    std::memcpy(&offset, record.data() + 7 + 4 * N, 4);
    // A tiny positive offset counts as zero. The expected values need the same rule, because they
    // are compared exactly.
    if (offset > 0.0f && offset < 1e-20f) offset = 0.0f;
    // Multiplying by the reciprocal can differ from a division in the last bit, so the expected
    // value is computed in this way too.
    const float inv = 1.0f / scale;
    for (std::int64_t i = 0; i < total; ++i) {
        float q = std::floor((values[i] - offset) * scale + 0.5f);
        float expected = float(std::int32_t(q)) * inv;
        // The addition is a step of its own: the product is meant to be rounded to float first,
        // whereas a fused multiply-add would round once and could give another last bit.
        expected = expected + offset;
        ASSERT_EQ(out[i], expected) << "value " << i;
    }
}

TEST(Encoder, RoundTrips) {
    const std::vector<std::vector<std::int32_t>> shapes = {
        {1, 1, 1}, {7, 5, 3}, {64, 1, 1}, {1, 1, 200}, {33, 17, 9}};
    std::uint32_t seed = 1;
    // Each shape runs with 4 pass counts, 6 precisions and 2 kinds of data, 48 blocks in all, each
    // with its own seed. With bits 0 the step of 0.01 sets the precision.
    for (const auto& dims : shapes)
        for (int passes = 0; passes <= 3; ++passes)
            for (int bits : {1, 8, 16, 19, 0, 20})
                for (bool smooth : {false, true}) {
                    SCOPED_TRACE(testing::Message() << dims[0] << "x" << dims[1] << "x" << dims[2]
                                                    << " passes " << passes << " bits " << bits);
                    roundTrip<3>(dims, bits, 0.01f, passes, seed++, smooth);
                }
    // Covers up to three passes on lengths as small as 1 and 2, and uses the length as the seed.
    for (std::int32_t n : {1, 2, 5, 1000})
        for (int passes = 0; passes <= 3; ++passes) roundTrip<1>({n}, 10, 0.0f, passes, n, false);
}

// The offset of a block whose smallest value is zero is the block's first zero, sign and all,
// however many values are scanned at once.
TEST(Encoder, AZeroOffsetKeepsTheSignOfTheFirstZero) {
    for (float first : {0.0f, -0.0f}) {
        std::vector<float> values(37, 1.0f);
        // The two zeros have opposite signs and lie in different groups whether 4, 8 or 16 values
        // are scanned together. The length of 37 also leaves a remainder in each case.
        values[3] = first;
        values[20] = -first;
        values[30] = 2.0f;
        SGCompressor<1> codec;
        const std::int32_t dims[] = {37};
        ASSERT_GT(codec.Compress(values.data(), dims, 8, 0.0f, 0), 0);
        Bytes record = recordOf(codec);
        ASSERT_EQ(record[2], 2);
        float offset;
        // The offset follows the 7 header bytes and the 4-byte scale.
        std::memcpy(&offset, record.data() + 11, 4);
        // Compares sign bits because 0.0f == -0.0f is true and would hide a wrong zero.
        EXPECT_EQ(std::signbit(offset), std::signbit(first));
    }
}

TEST(Encoder, OversizedIntegersAreStoredRaw) {
    // A step far below the values: the integers would leave 32 bits.
    const std::int32_t dims[] = {3};
    // The values span 2e6, which at a step of 1e-6 means integers up to 2e12, far above the 2^31
    // limit.
    std::vector<float> values = {0.0f, 1e6f, -1e6f};
    SGCompressor<1> codec;
    // Compression still succeeds: the block falls back to the raw form instead of being refused.
    ASSERT_GT(codec.Compress(values.data(), dims, 0, 1e-6f, 1), 0);
    EXPECT_EQ(recordOf(codec)[2], 0);
}

}  // namespace
