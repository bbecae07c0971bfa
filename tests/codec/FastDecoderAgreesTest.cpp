// The fast decoder against the literal one: the same result and the same output bytes on
// records the encoder makes, and on those records cut short and with bytes changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "codec/SGCompressor.h"
#include "reference/LiteralCodec.h"
#include "support/BitWriter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

template <int N>
void expectAgreement(const Bytes& record, std::int64_t room, const char* what) {
    std::vector<float> fast(std::size_t(room) + 1, 7.0f), literal(std::size_t(room) + 1, 7.0f);
    SGCompressor<N> codec;
    bool fastOk = codec.Decompress(record.data(), std::int64_t(record.size()), fast.data(), room);
    bool literalOk = osk::literal::decompressSingle<N>(record.data(), std::int64_t(record.size()),
                                                       literal.data(), room);
    ASSERT_EQ(fastOk, literalOk) << what;
    ASSERT_EQ(std::memcmp(fast.data(), literal.data(), fast.size() * 4), 0) << what;
}

template <int N>
Bytes encode(const std::vector<float>& values, const std::int32_t* dims, int bits, int passes) {
    SGCompressor<N> codec;
    codec.Compress(values.data(), dims, bits, 0.05f, passes);
    const auto& out = codec.outputBytes();
    return Bytes(out.Data(), out.Data() + out.Count());
}

// Fields with long zero runs, smooth parts and noise, so that both stream forms, long codes
// and runs of every length occur; kind 3 is zero but for its middle third (whole layers of the
// larger shapes), so that rows of zeros lie over rows of sums that are not.
std::vector<float> field(std::size_t n, std::mt19937& rng, int kind) {
    std::vector<float> v(n);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (std::size_t i = 0; i < n; ++i) {
        float x = float(i);
        switch (kind) {
            case 0:
                v[i] = (i % 300 < 120) ? 0.0f : std::sin(x * 0.03f) + 0.1f * noise(rng);
                break;
            case 1:
                v[i] = noise(rng) * 100.0f;
                break;
            case 2:
                v[i] = std::exp(-std::fabs(x - float(n) / 2) * 0.01f);
                break;
            default:
                v[i] = (3 * i >= n && 3 * i < 2 * n) ? 1.0f + std::sin(x * 0.1f) : 0.0f;
                break;
        }
    }
    return v;
}

TEST(FastDecoder, AgreesWithTheLiteralDecoder) {
    std::mt19937 rng(11);
    const std::int32_t shapes[][3] = {{1, 1, 1},   {7, 5, 3},   {64, 1, 1},
                                      {1, 1, 200}, {33, 17, 9}, {40, 30, 20}};
    for (const auto& dims : shapes) {
        std::size_t n = std::size_t(dims[0]) * dims[1] * dims[2];
        for (int kind = 0; kind < 4; ++kind)
            // Up to four passes are integrated row by row, more over the whole block.
            for (int passes = 0; passes <= 5; ++passes)
                for (int bits : {2, 10, 16, 0}) {
                    auto values = field(n, rng, kind);
                    Bytes r = encode<3>(values, dims, bits, passes);
                    expectAgreement<3>(r, std::int64_t(n), "whole");
                    // Cut short at several places, and with bytes changed in the stream.
                    for (std::size_t cut :
                         {r.size() - 1, r.size() * 3 / 4, r.size() / 2, std::size_t{29}})
                        if (cut < r.size())
                            expectAgreement<3>(Bytes(r.begin(), r.begin() + long(cut)),
                                               std::int64_t(n), "cut");
                    for (int flip = 0; flip < 6 && r.size() > 28; ++flip) {
                        Bytes damaged = r;
                        damaged[28 + rng() % (r.size() - 28)] ^= std::uint8_t(1u << (rng() % 8));
                        expectAgreement<3>(damaged, std::int64_t(n), "flipped");
                    }
                }
    }
    for (int kind = 0; kind < 3; ++kind) {
        const std::int32_t count[] = {5000};
        auto values = field(5000, rng, kind);
        expectAgreement<1>(encode<1>(values, count, 12, 2), 5000, "one dimension");
    }
}

TEST(FastDecoder, AgreesOnRandomStreams) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 3000; ++trial) {
        Bytes r = {0x01, 0xFC, 0x02, 9, 0, 0, 0, 4, 0, 0, 0, 3, 0, 0, 0};
        const float scale = 2.0f, offset = 0.5f;
        r.resize(r.size() + 8);
        std::memcpy(r.data() + 15, &scale, 4);
        std::memcpy(r.data() + 19, &offset, 4);
        for (std::uint8_t b : {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(0),
                               std::uint8_t(0), std::uint8_t(rng() % 4)})
            r.push_back(b);
        // A coded or direct header with small widths and counts, then random bits.
        const bool direct = rng() % 3 == 0;
        r.push_back(direct ? std::uint8_t(1 + rng() % 12) : 0);
        std::size_t extra = 4 + rng() % 60;
        for (std::size_t k = 0; k < extra; ++k) r.push_back(std::uint8_t(rng()));
        if (!direct) {
            r[28 + 1] = std::uint8_t(1 + rng() % 40);  // symbolCount
            r[28 + 2] = r[28 + 3] = r[28 + 4] = 0;
        }
        expectAgreement<3>(r, 9 * 4 * 3, "random");
    }
}

// Codes of every length from 1 to 40 bits (weights halving down the table), so that first-level
// entries, second-level tables and tree walks are all taken; then random code bits.
TEST(FastDecoder, AgreesOnCodesOfEveryLength) {
    std::mt19937 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        osk::test::BitWriter w;
        auto put = [&](std::uint64_t v, int n) { w.put(v, n); };
        const int symbols = 41;
        put(0, 8);
        put(symbols, 32);
        put(std::uint32_t(trial % 3), 32);
        put(32, 6);
        put(6, 6);
        for (int j = 0; j < symbols; ++j) {
            put(1, 1);
            put(j < 32 ? (1u << (31 - j)) : 1u, 32);
            put(std::uint32_t(j), 6);
        }
        // Mostly long runs of 1 bits, so that deep codes come up often.
        for (int k = 0; k < 4000; ++k) put(rng() % 16 ? 1 : 0, 1);
        Bytes r = {0x01, 0xFC, 0x02, 50, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
        const float one = 1.0f, zero = 0.0f;
        r.resize(23);
        std::memcpy(r.data() + 15, &one, 4);
        std::memcpy(r.data() + 19, &zero, 4);
        for (std::uint8_t b : {0, 0, 0, 0, 1}) r.push_back(b);
        r.insert(r.end(), w.bytes.begin(), w.bytes.end());
        expectAgreement<3>(r, 100, "long codes");
        expectAgreement<3>(Bytes(r.begin(), r.end() - long(rng() % 400)), 100, "long codes, cut");
    }
}

}  // namespace
