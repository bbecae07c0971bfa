// Builds codec records byte by byte for tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace osk {
namespace test {

// Appends fields to one growing byte vector, low byte first, so the order of calls is the record's
// layout. Appenders return the builder so that calls chain. The free functions below start with a
// marker, 0xFC01 for a single record or 0xFC02 for a zoned one, which joins finished records
// behind its tables. No value is checked, so malformed records can be built too.
struct RecordBuilder {
    std::vector<std::uint8_t> bytes;
    RecordBuilder& u8(unsigned v) {
        bytes.push_back(std::uint8_t(v));
        return *this;
    }
    RecordBuilder& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    // Shifting an unsigned copy gives negatives their two's complement bytes: -2 becomes FE FF FF
    // FF.
    RecordBuilder& i32(std::int32_t v) {
        std::uint32_t u = std::uint32_t(v);
        for (int k = 0; k < 4; ++k) u8((u >> (8 * k)) & 0xFF);
        return *this;
    }
    RecordBuilder& f32(float f) {
        std::int32_t bits;
        std::memcpy(&bits, &f, 4);
        return i32(bits);
    }
    RecordBuilder& raw(const std::vector<std::uint8_t>& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    std::int64_t size() const { return std::int64_t(bytes.size()); }
    // The pointer holds only until the next append, which may reallocate the vector.
    const std::uint8_t* data() const { return bytes.data(); }
};

// Single records of the three methods.
inline RecordBuilder constantRecord(std::int32_t count, float value) {
    RecordBuilder r;
    r.u16(0xFC01).u8(1).i32(count).f32(value);
    return r;
}
inline RecordBuilder rawRecord(const std::vector<float>& values) {
    RecordBuilder r;
    r.u16(0xFC01).u8(0).i32(std::int32_t(values.size()));
    for (float v : values) r.f32(v);
    return r;
}
// A coded record header for N = 1 or 3 (dims.size()), followed by `stream`.
inline RecordBuilder codedRecord(const std::vector<std::int32_t>& dims, float scale, float offset,
                                 std::int32_t base, unsigned passes,
                                 const std::vector<std::uint8_t>& stream) {
    // The stream starts at byte 20 with one dimension and at byte 28 with three.
    RecordBuilder r;
    r.u16(0xFC01).u8(2);
    for (std::int32_t d : dims) r.i32(d);
    r.f32(scale).f32(offset).i32(base).u8(passes).raw(stream);
    return r;
}

// A zoned record of the given zones (output offset, record bytes).
struct ZoneSpec {
    std::int32_t outOffset;
    std::vector<std::uint8_t> record;
};
inline RecordBuilder zonedRecord(const std::vector<ZoneSpec>& zones) {
    RecordBuilder r;
    r.u16(0xFC02).u16(unsigned(zones.size()));
    for (const ZoneSpec& z : zones) r.i32(z.outOffset);
    // Record offsets count from the end of both tables: two 11-byte constant records get 0 and 11.
    std::int32_t at = 0;
    for (const ZoneSpec& z : zones) {
        r.i32(at);
        at += std::int32_t(z.record.size());
    }
    for (const ZoneSpec& z : zones) r.raw(z.record);
    return r;
}

}  // namespace test
}  // namespace osk
