// Little-endian fields of codec records, read from and written to unaligned bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace osk {
namespace codec {

// Shifts assemble each value byte by byte, so neither alignment nor host byte order matters; no
// length is checked, so callers must ensure enough bytes.
inline std::uint16_t readU16(const std::uint8_t* p) {
    return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t readU32(const std::uint8_t* p) {
    // Widened before shifting: a top byte of 0x80 or more would overflow int at << 24.
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
inline std::int32_t readI32(const std::uint8_t* p) {
    return std::int32_t(readU32(p));
}
inline std::int64_t readI64(const std::uint8_t* p) {
    // The low half stays unsigned, as sign extension would overwrite the high half.
    return std::int64_t(std::uint64_t(readU32(p)) | (std::uint64_t(readU32(p + 4)) << 32));
}
inline float readF32(const std::uint8_t* p) {
    std::uint32_t bits = readU32(p);
    float f;
    // Copies the bit pattern; a pointer cast would break aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void writeU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}
inline void writeU32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = std::uint8_t(v >> (8 * k));
}
inline void writeF32(std::uint8_t* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    writeU32(p, bits);
}

}  // namespace codec
}  // namespace osk
