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
    EXPECT_TRUE(std::isnan(f3d::halfToFloat(0x7E00)));
    EXPECT_TRUE(std::isnan(f3d::halfToFloat(0xFC01)));
}

}  // namespace
