// A byte builder for "osk" cache files in tests.
//
// Every fixture is composed in the test that reads it, so each file shows its point in a line or
// two: the magic, tags with their payloads, the chunk area with its framing for the file's
// version, the trailer, and any damage (a wrong size, a cut, a stray word) written as plainly as
// the good parts. All numbers are little-endian; nothing is aligned or padded.
//
//     CacheFileBuilder f(4);
//     f.magic().mask(1u << 2).grid(2, 2, 1, channelRecord(2, constantRecord(4, 1.5f))).end();
//     f.dataOffsetWord().chunk(1001, CacheFileBuilder().str("hello").bytes());
//     f.endChunks().trailer();
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace osk {
namespace test {

class CacheFileBuilder {
public:
    // `version` decides the width of chunk sizes (int32 up to 3, int64 from 4) and of the data
    // offset in the trailer.
    explicit CacheFileBuilder(int version = 4) : version_(version) {}

    // ---- scalars and raw bytes -------------------------------------------------------------
    CacheFileBuilder& i32(std::int32_t v);
    CacheFileBuilder& u32(std::uint32_t v);
    CacheFileBuilder& i64(std::int64_t v);
    CacheFileBuilder& f32(float v);
    CacheFileBuilder& f64(double v);
    CacheFileBuilder& raw(const std::string& bytes);
    CacheFileBuilder& words(const std::vector<std::int32_t>& words);
    // A string in its stream form: int32 length, then the bytes without terminator.
    CacheFileBuilder& str(const std::string& text);

    // ---- the tag stream --------------------------------------------------------------------
    CacheFileBuilder& magic();  // "OSKA"
    CacheFileBuilder& tag(std::int32_t tag) { return i32(tag); }
    CacheFileBuilder& mask(std::uint32_t channelsMask);             // tag 1
    CacheFileBuilder& transform(const std::vector<float>& twelve);  // tag 2
    // Tag 3: the resolution, the word count of `block` and the block itself.
    CacheFileBuilder& grid(std::int32_t nx, std::int32_t ny, std::int32_t nz,
                           const std::vector<std::int32_t>& block);
    CacheFileBuilder& frameNumber(std::int32_t n);          // tag 4
    CacheFileBuilder& stepTime(float t);                    // tag 5
    CacheFileBuilder& frameInfo(const std::string& block);  // tag 12: uint32 n, then n bytes
    CacheFileBuilder& end() { return i32(0); }              // a tag outside 1 to 13

    // ---- the chunk area and trailer (oska2 layout) ------------------------------------------
    // The word the data offset points at (int32 13); its position becomes the data offset.
    CacheFileBuilder& dataOffsetWord();
    // id, size (of `payload`, in the version's width), payload.
    CacheFileBuilder& chunk(std::int32_t id, const std::string& payload);
    // id and a size that need not match the payload (damaged files).
    CacheFileBuilder& chunkWithSize(std::int32_t id, std::int64_t size, const std::string& payload);
    CacheFileBuilder& separator() { return i32(100000); }  // behind chunk 1000
    CacheFileBuilder& endChunks() { return i32(9999999); }
    // The data offset (int64 from version 4, int32 below), the version and "OSKA2MRL".
    CacheFileBuilder& trailer();
    CacheFileBuilder& trailer(std::int64_t dataOffset, std::int32_t version);

    const std::string& bytes() const { return bytes_; }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t dataOffset() const { return dataOffset_; }
    int version() const { return version_; }
    // The first n bytes only (a file cut short).
    std::string cut(std::int64_t n) const { return bytes_.substr(0, static_cast<std::size_t>(n)); }

private:
    int version_;
    std::int64_t dataOffset_ = 0;
    std::string bytes_;
};

// ---- grid channel records (what tag 3's block holds) --------------------------------------

// One entry of the record block: channel, payload length in words, payload (padded with zero
// bytes to whole words).
std::vector<std::int32_t> channelRecord(std::int32_t channel, const std::string& payload);
// As above with a stated length that need not match the payload.
std::vector<std::int32_t> channelRecordWithLength(std::int32_t channel, std::int32_t length,
                                                  const std::string& payload);
// Concatenates record blocks.
std::vector<std::int32_t> joinRecords(std::initializer_list<std::vector<std::int32_t>> parts);

// Codec records: raw floats (method 0), a constant (method 1), and a coded record (method 2,
// three dims) with its stream given as bytes.
std::string rawRecord(const std::vector<float>& values);
std::string constantRecord(std::int32_t count, float value);
std::string codedRecord(std::int32_t dx, std::int32_t dy, std::int32_t dz, float scale,
                        float offset, std::int32_t base, std::uint8_t passes,
                        const std::string& stream);
// A zoned record (marker 0xFC02) of complete zone records, each filling the output from its
// offset.
std::string zonedRecord(const std::vector<std::int32_t>& outOffsets,
                        const std::vector<std::string>& zones);
// The packed colour payload of channel 18: the int64 length of a zlib stream, then the stream
// of `cells` (four bytes per cell).
std::string packedColourPayload(const std::string& cells);
// A zlib stream of `bytes` (RFC 1950).
std::string zlibStream(const std::string& bytes);

}  // namespace test
}  // namespace osk
