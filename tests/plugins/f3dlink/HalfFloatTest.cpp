// The plug-in's half conversion on the bit patterns that need care: subnormals, the largest
// finite value, infinities, NaN and signed zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "plugins/f3dlink/HalfFloat.h"

namespace {

std::uint32_t bitsOf(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

TEST(F3dLinkHalf, SpecialPatternsConvertExactly) {
    const struct {
        std::uint16_t half;
        float value;
    } cases[] = {
        {0x0000, 0.0f},
        {0x8000, -0.0f},
        {0x3C00, 1.0f},
        {0xC000, -2.0f},
        {0x3555, 0.333251953125f},
        {0x7BFF, 65504.0f},
        {0x0400, std::ldexp(1.0f, -14)},
        {0x0001, std::ldexp(1.0f, -24)},
        {0x03FF, std::ldexp(1023.0f, -24)},
        {0x8200, -std::ldexp(1.0f, -15)},
        {0x7C00, INFINITY},
        {0xFC00, -INFINITY},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bitsOf(c.value), bitsOf(f3d::halfToFloat(c.half))) << std::hex << c.half;
        EXPECT_EQ(bitsOf(c.value), bitsOf(f3d::halfTable()[c.half])) << std::hex << c.half;
    }
    // NaN is tested apart because its payload is not fixed. 0xFC01 sets just the lowest mantissa
    // bit; losing that bit would give -infinity.
    EXPECT_TRUE(std::isnan(f3d::halfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(f3d::halfToFloat(0xFC01)));
}

// Rounding to half against the compiler's own conversion, on every half, the midpoints between
// neighbours and a spread of other floats.
TEST(F3dLinkHalf, FloatsRoundToTheNearestHalfTiesToEven) {
#if defined(__FLT16_MANT_DIG__)
    auto reference = [](float f) {
        const _Float16 h = static_cast<_Float16>(f);
        std::uint16_t bits;
        std::memcpy(&bits, &h, sizeof bits);
        return bits;
    };
    int wrong = 0;
    for (std::uint32_t h = 0; h < 0x10000; ++h) {
        const float f = f3d::halfToFloat(static_cast<std::uint16_t>(h));
        if (std::isnan(f)) continue;
        wrong += f3d::floatToHalf(f) != h;
        const float next = f3d::halfToFloat(static_cast<std::uint16_t>(h + 1));
        // Skips the step from 0x7BFF to infinity, which has no finite midpoint; the 65520 and
        // 65519 checks below cover it.
        if ((h & 0x7FFF) < 0x7C00 && !std::isnan(next) && std::isfinite(next)) {
            const float mid = f + (next - f) * 0.5f;  // exact: a half has 11 bits
            for (float v : {mid, std::nextafter(mid, f), std::nextafter(mid, next)})
                wrong += f3d::floatToHalf(v) != reference(v);
        }
    }
    // A fixed seed and 32-bit wraparound give the same spread of bit patterns on every run.
    std::uint32_t bits = 12345;
    for (int i = 0; i < 200000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isnan(f)) wrong += f3d::floatToHalf(f) != reference(f);
    }
    EXPECT_EQ(0, wrong);
    // 65520 lies halfway between 65504 and 65536, and the tie goes to even, which here is
    // infinity.
    EXPECT_EQ(0x7C00, f3d::floatToHalf(65520.0f));
    EXPECT_EQ(0x7BFF, f3d::floatToHalf(65519.0f));
    // The mask ignores the sign and the lower payload bits.
    EXPECT_EQ(0x7E00, f3d::floatToHalf(NAN) & 0x7E00);
#else
    GTEST_SKIP() << "no _Float16 in this compiler";
#endif
}

}  // namespace
