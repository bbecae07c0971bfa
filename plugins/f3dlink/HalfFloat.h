// Half-precision values: Field3D stores them as 16-bit integers holding the IEEE half bit
// pattern, so the plug-in converts the bits itself (exactly; every half is a float).
#pragma once

#include <cstdint>
#include <cstring>

namespace f3d {

inline float halfToFloat(std::uint16_t h) {
    std::uint32_t sign = std::uint32_t(h & 0x8000u) << 16;
    std::uint32_t exponent = (h >> 10) & 0x1Fu;
    std::uint32_t mantissa = h & 0x3FFu;
    std::uint32_t bits;
    if (exponent == 0x1F) {
        bits = sign | 0x7F800000u | (mantissa << 13);  // infinity or NaN (payload kept)
    } else if (exponent != 0) {
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    } else if (mantissa == 0) {
        bits = sign;  // signed zero
    } else {
        // Subnormal half: normalise the mantissa.
        int shift = 0;
        while (!(mantissa & 0x400u)) {
            mantissa <<= 1;
            ++shift;
        }
        bits = sign | (std::uint32_t(113 - shift) << 23) | ((mantissa & 0x3FFu) << 13);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The half nearest to f (ties to the even half), as IEEE conversion rounds: values from 65520
// on become infinity, NaN stays NaN (quiet, with the top of its payload).
inline std::uint16_t floatToHalf(float f) {
    std::uint32_t x;
    std::memcpy(&x, &f, sizeof x);
    const std::uint16_t sign = static_cast<std::uint16_t>((x >> 16) & 0x8000u);
    x &= 0x7FFFFFFFu;
    if (x >= 0x7F800000u)  // infinity or NaN
        return static_cast<std::uint16_t>(sign | 0x7C00u |
                                          (x > 0x7F800000u ? 0x200u | ((x >> 13) & 0x3FFu) : 0u));
    if (x >= 0x477FF000u) return static_cast<std::uint16_t>(sign | 0x7C00u);  // past 65504
    std::uint32_t half, rest, halfway;
    if (x >= 0x38800000u) {  // a normal half: drop 13 bits of the mantissa
        half = ((x >> 23) - 112) << 10 | ((x >> 13) & 0x3FFu);
        rest = x & 0x1FFFu;
        halfway = 0x1000u;
    } else {  // a subnormal half (or zero): units of 2^-24
        const std::uint32_t exponent = x >> 23;
        if (exponent < 102) return sign;  // below 2^-25
        const std::uint32_t mantissa = (x & 0x7FFFFFu) | 0x800000u;
        const std::uint32_t shift = 126 - exponent;  // 14 to 24
        half = mantissa >> shift;
        rest = mantissa & ((1u << shift) - 1);
        halfway = 1u << (shift - 1);
    }
    if (rest > halfway || (rest == halfway && (half & 1u))) ++half;  // a carry is exact
    return static_cast<std::uint16_t>(sign | half);
}

// The float of every half bit pattern, built once: a lookup is exact whatever the floating-point
// mode of the calling thread (flush-to-zero would spoil arithmetic conversions of subnormals).
const float* halfTable();

}  // namespace f3d
