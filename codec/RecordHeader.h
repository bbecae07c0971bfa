// The layout of a codec record (its markers, methods and header sizes), and the header of a
// single record, read and checked against the record's bytes.
#pragma once

#include <cstdint>

#include "codec/RecordBytes.h"

namespace osk {
namespace codec {

// A codec record begins with one of these markers (u16).
constexpr std::uint16_t kSingleMarker = 0xFC01;
constexpr std::uint16_t kZonedMarker = 0xFC02;

// The method of a single record (u8 behind the marker).
enum RecordMethod : int {
    kMethodRaw = 0,       // count (i32), count floats
    kMethodConstant = 1,  // count (i32), value (f32)
    kMethodCoded = 2,     // dims (N x i32), scale, offset, base (i32), passes (u8), the stream
};

// Bytes before the floats of a raw record, and the whole of a constant one.
constexpr std::int64_t kRawHeaderBytes = 7;
constexpr std::int64_t kConstantRecordBytes = 11;
// Bytes before the coded stream of a coded record of N dimensions; its passes byte is the last.
constexpr std::int64_t codedHeaderBytes(int n) {
    return 3 + 4 * n + 13;
}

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
        case kMethodRaw:
        case kMethodConstant: {
            if (bytes < (h.method == kMethodRaw ? kRawHeaderBytes : kConstantRecordBytes))
                return false;
            std::int32_t count = readI32(r + 3);
            if (count < 0) return false;
            h.values = count;
            if (h.method == kMethodRaw && (bytes - kRawHeaderBytes) / 4 < count) return false;
            return true;
        }
        case kMethodCoded: {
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
