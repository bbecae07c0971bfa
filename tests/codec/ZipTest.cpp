// unzipBuffer: whole streams, streams that need more room, and damaged streams.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/Zip.h"

namespace {

std::vector<std::uint8_t> deflated(const std::vector<std::uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<std::uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

TEST(Unzip, InflatesIntoTheBuffer) {
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = std::uint8_t(i * 7);
    auto z = deflated(data);
    std::vector<std::uint8_t> out(1000, 0xEE);
    EXPECT_TRUE(unzipBuffer(z.data(), std::int64_t(z.size()), out.data(), 1000));
    EXPECT_EQ(out, data);
}

TEST(Unzip, FailuresZeroWhatTheStreamDidNotWrite) {
    std::vector<std::uint8_t> data(100, 5);
    auto z = deflated(data);
    std::int64_t produced = -1;
    // Too little room: false, and the bytes it produced.
    std::vector<std::uint8_t> small(50, 0xEE);
    EXPECT_FALSE(unzipBuffer(z.data(), std::int64_t(z.size()), small.data(), 50, &produced));
    EXPECT_EQ(produced, 50);
    EXPECT_EQ(small, std::vector<std::uint8_t>(50, 5));
    // A stream cut short and a damaged one.
    std::vector<std::uint8_t> out(100, 0xEE);
    EXPECT_FALSE(unzipBuffer(z.data(), 2, out.data(), 100));
    EXPECT_EQ(out, std::vector<std::uint8_t>(100, 0));
    std::vector<std::uint8_t> junk = {1, 2, 3, 4, 5, 6};
    EXPECT_FALSE(unzipBuffer(junk.data(), 6, out.data(), 100));
    // More room than the stream fills: true, the rest zero.
    std::vector<std::uint8_t> big(150, 0xEE);
    EXPECT_TRUE(unzipBuffer(z.data(), std::int64_t(z.size()), big.data(), 150, &produced));
    EXPECT_EQ(produced, 100);
    EXPECT_EQ(big[99], 5);
    EXPECT_EQ(big[100], 0);
}

// Whatever inflates the stream, unzipBuffer gives what zlib alone gives: the result, the bytes
// produced and every byte of the buffer, for whole streams and for streams damaged anywhere.
TEST(Unzip, AgreesWithZlibOnWholeAndDamagedStreams) {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> data(20000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t((i / 64) * 3 + (rng() % 4 == 0 ? rng() : 0));
    const auto z = deflated(data);
    int damaged = 0;
    for (int round = 0; round < 400; ++round) {
        std::vector<std::uint8_t> in = z;
        std::int64_t room = std::int64_t(data.size());
        if (round % 4 == 1) room -= 1 + std::int64_t(rng() % 100);  // too little room
        if (round % 4 == 2) room += 1 + std::int64_t(rng() % 100);  // more than enough
        if (round % 4 == 3) in.resize(rng() % in.size());           // cut short
        if (round > 0 && round % 2 == 0)
            for (int k = 0; k < 1 + int(rng() % 3); ++k) in[rng() % in.size()] ^= std::uint8_t(1 + rng() % 255);
        std::vector<std::uint8_t> a(std::size_t(room) + 8, 0xEE), b = a;
        std::int64_t producedA = -1, producedB = -1;
        const bool okA = unzipBuffer(in.data(), std::int64_t(in.size()), a.data(), room, &producedA);
        const bool okB =
            unzipBufferWithZlib(in.data(), std::int64_t(in.size()), b.data(), room, &producedB);
        ASSERT_EQ(okA, okB) << "round " << round;
        ASSERT_EQ(producedA, producedB) << "round " << round;
        ASSERT_EQ(a, b) << "round " << round;
        if (!okA) ++damaged;
    }
    EXPECT_GT(damaged, 100);
}

}  // namespace
