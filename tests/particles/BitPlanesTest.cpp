#include <gtest/gtest.h>

#include <random>

#include "GroupFixture.h"
#include "particles/BitPlanes.h"

namespace {

using osk::particles::transpose32;
using osk::particles::unpackBitPlanes;

TEST(BitPlanes, TransposeMovesEveryBitAcrossTheDiagonal) {
    std::mt19937 random(7);
    std::uint32_t rows[32], original[32];
    for (auto& row : original) row = random();
    std::copy(original, original + 32, rows);
    transpose32(rows);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            ASSERT_EQ(rows[r] >> c & 1u, original[c] >> r & 1u) << r << "," << c;
}

// Unpacking in ranges that cut plane words anywhere gives the words the planes were made of.
TEST(BitPlanes, UnpackingRangesRestoresTheWords) {
    std::mt19937 random(11);
    for (std::int64_t n : {1, 31, 32, 33, 64, 100, 1000}) {
        for (int words : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << n << " particles, " << words << " words");
            std::vector<std::uint32_t> values(static_cast<std::size_t>(n * words));
            for (auto& v : values) v = random();
            auto planes = osk::test::bitPlanesOf(values, n, words);
            ASSERT_EQ(static_cast<std::int64_t>(planes.size()),
                      osk::particles::bitPlaneWords(n, words));
            std::vector<std::uint32_t> out(values.size(), 0xDEADBEEF);
            const std::int64_t cuts[] = {0, n / 3, n / 3 + 1, n / 2, n};
            for (int c = 0; c + 1 < 5; ++c)
                unpackBitPlanes(planes.data(), n, words, cuts[c], cuts[c + 1], out.data());
            EXPECT_EQ(out, values);
        }
    }
}

// 33 particles of one word: two words per plane; particle 32's bit b is bit 0 of word 2b + 1,
// and the other 31 bits of those words belong to nobody.
TEST(BitPlanes, TheLastParticleOfAPartialPlaneWord) {
    std::vector<std::uint32_t> planes(64, 0);
    for (int b = 0; b < 32; b += 2) planes[2 * b + 1] = 0xFFFFFFFEu | 1u;
    for (int b = 1; b < 32; b += 2) planes[2 * b + 1] = 0xFFFFFFFEu;
    std::vector<std::uint32_t> out(33, 7);
    unpackBitPlanes(planes.data(), 33, 1, 0, 33, out.data());
    EXPECT_EQ(out[32], 0x55555555u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(out[i], 0u);
}

}  // namespace
