// The header of a single codec record, read and checked against the record's bytes.
#pragma once

#include <cstdint>

#include "codec/RecordBytes.h"

namespace osk {
namespace codec {

// Bytes before the coded stream of a method 2 record of N dimensions.
constexpr std::int64_t codedHeaderBytes(int n) {
    return 3 + 4 * n + 13;
}

constexpr std::uint16_t kSingleMarker = 0xFC01;
constexpr std::uint16_t kZonedMarker = 0xFC02;

// The header of a single record, checked against the record's bytes and an output size.
template <int N>
struct SingleHeader {
    int method = -1;
    std::int64_t values = 0;  // floats the record fills
    std::int64_t dims[N] = {};
    float scale = 0.0f;
    float offset = 0.0f;
    std::int32_t base = 0;
    int passes = 0;
};

// False for an unknown method, a header cut short, a negative count or dims, or raw values
// beyond the record. `values` may exceed any output: the caller compares it with its own.
template <int N>
bool readSingleHeader(const std::uint8_t* r, std::int64_t bytes, SingleHeader<N>& h) {
    if (bytes < 3 || readU16(r) != kSingleMarker) return false;
    h.method = r[2];
    switch (h.method) {
        case 0:
        case 1: {
            if (bytes < (h.method == 0 ? 7 : 11)) return false;
            std::int32_t count = readI32(r + 3);
            if (count < 0) return false;
            h.values = count;
            if (h.method == 0 && (bytes - 7) / 4 < count) return false;
            return true;
        }
        case 2: {
            if (bytes < codedHeaderBytes(N)) return false;
            const std::uint8_t* p = r + 3;
            std::int64_t total = 1;
            bool huge = false;
            for (int a = 0; a < N; ++a, p += 4) {
                std::int32_t d = readI32(p);
                if (d < 0) return false;
                h.dims[a] = d;
            }
            for (int a = 0; a < N; ++a) {
                if (h.dims[a] == 0) {
                    total = 0;
                    huge = false;
                    break;
                }
                if (total > INT64_MAX / h.dims[a]) huge = true;
                if (!huge) total *= h.dims[a];
            }
            // A block beyond 2^63 values fits no output: its size saturates and the caller's
            // comparison with its room refuses it.
            if (huge) total = INT64_MAX;
            h.values = total;
            h.scale = readF32(p);
            h.offset = readF32(p + 4);
            h.base = readI32(p + 8);
            h.passes = p[12];
            return true;
        }
        default:
            return false;
    }
}

}  // namespace codec
}  // namespace osk
