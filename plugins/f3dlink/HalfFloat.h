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

// The float of every half bit pattern, built once: a lookup is exact whatever the floating-point
// mode of the calling thread (flush-to-zero would spoil arithmetic conversions of subnormals).
const float* halfTable();

}  // namespace f3d
