/*
 * Composes cache files in memory, byte by byte: the builder's methods append to one string and
 * return the builder, so the order of calls is the order in the file. Tags, chunks and the trailer
 * are made of the scalar writers, which share one little-endian append. The free functions use
 * short-lived builders of their own to make codec records, which are then wrapped as words for a
 * grid tag's block. Sizes and offsets passed in go out unchecked, so a test can state false ones;
 * the trailer without arguments relies on an earlier dataOffsetWord().
 */
#include "support/CacheFileBuilder.h"

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace osk {
namespace test {

namespace {
// The type of the argument alone sets the width of the field, so callers pass the exact type the
// layout needs. Floats go out as their bit pattern: 1.5f becomes 00 00 C0 3F.
template <class T>
void appendLittleEndian(std::string& out, T value) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &value, sizeof(T));  // the test machines are little-endian
    out.append(reinterpret_cast<const char*>(b), sizeof(T));
}

// The bytes as little-endian words, the last one padded with zero bytes.
std::vector<std::int32_t> toWords(const std::string& bytes) {
    std::vector<std::int32_t> words;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        char b[4] = {0, 0, 0, 0};
        // The last copy may take fewer than four bytes; the zeros set above remain as the padding.
        // Five bytes give two words, and an empty string gives none.
        bytes.copy(b, 4, at);
        std::int32_t w;
        std::memcpy(&w, b, 4);
        words.push_back(w);
    }
    return words;
}
}  // namespace

CacheFileBuilder& CacheFileBuilder::i32(std::int32_t v) {
    appendLittleEndian(bytes_, v);
    return *this;
}
CacheFileBuilder& CacheFileBuilder::u32(std::uint32_t v) {
    appendLittleEndian(bytes_, v);
    return *this;
}
CacheFileBuilder& CacheFileBuilder::i64(std::int64_t v) {
    appendLittleEndian(bytes_, v);
    return *this;
}
CacheFileBuilder& CacheFileBuilder::f32(float v) {
    appendLittleEndian(bytes_, v);
    return *this;
}
CacheFileBuilder& CacheFileBuilder::f64(double v) {
    appendLittleEndian(bytes_, v);
    return *this;
}
CacheFileBuilder& CacheFileBuilder::raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}
CacheFileBuilder& CacheFileBuilder::words(const std::vector<std::int32_t>& words) {
    for (std::int32_t w : words) i32(w);
    return *this;
}
CacheFileBuilder& CacheFileBuilder::str(const std::string& text) {
    i32(static_cast<std::int32_t>(text.size()));
    return raw(text);
}

CacheFileBuilder& CacheFileBuilder::magic() {
    return raw("OSKA");
}

CacheFileBuilder& CacheFileBuilder::mask(std::uint32_t channelsMask) {
    return tag(1).u32(channelsMask);
}

CacheFileBuilder& CacheFileBuilder::transform(const std::vector<float>& twelve) {
    // Thrown before the tag is written, so the bytes built so far stay as they were.
    if (twelve.size() != 12) throw std::invalid_argument("a transform is 12 floats");
    tag(2);
    for (float v : twelve) f32(v);
    return *this;
}

CacheFileBuilder& CacheFileBuilder::grid(std::int32_t nx, std::int32_t ny, std::int32_t nz,
                                         const std::vector<std::int32_t>& block) {
    // The size counts words, not bytes, unlike the one in frameInfo.
    tag(3).i32(nx).i32(ny).i32(nz).i32(static_cast<std::int32_t>(block.size()));
    return words(block);
}

CacheFileBuilder& CacheFileBuilder::frameNumber(std::int32_t n) {
    return tag(4).i32(n);
}
CacheFileBuilder& CacheFileBuilder::stepTime(float t) {
    return tag(5).f32(t);
}
CacheFileBuilder& CacheFileBuilder::frameInfo(const std::string& block) {
    tag(12).u32(static_cast<std::uint32_t>(block.size()));
    return raw(block);
}

CacheFileBuilder& CacheFileBuilder::dataOffsetWord() {
    // Noted before the word is appended, so the offset points at the word itself and not behind
    // it.
    dataOffset_ = size();
    return i32(13);
}

CacheFileBuilder& CacheFileBuilder::chunk(std::int32_t id, const std::string& payload) {
    return chunkWithSize(id, static_cast<std::int64_t>(payload.size()), payload);
}

CacheFileBuilder& CacheFileBuilder::chunkWithSize(std::int32_t id, std::int64_t size,
                                                  const std::string& payload) {
    // The size leaves out the id and the size field: a 9-byte payload takes 21 bytes in version 4
    // and 17 in version 3.
    i32(id);
    if (version_ >= 4)
        i64(size);
    else
        i32(static_cast<std::int32_t>(size));
    return raw(payload);
}

CacheFileBuilder& CacheFileBuilder::trailer() {
    return trailer(dataOffset_, version_);
}

// The width follows the version given here, not the builder's own, so a trailer can disagree with
// the framing of the chunks before it.
CacheFileBuilder& CacheFileBuilder::trailer(std::int64_t dataOffset, std::int32_t version) {
    if (version >= 4)
        i64(dataOffset);
    else
        i32(static_cast<std::int32_t>(dataOffset));
    i32(version);
    return raw("OSKA2MRL");
}

std::vector<std::int32_t> channelRecord(std::int32_t channel, const std::string& payload) {
    std::vector<std::int32_t> words = toWords(payload);
    // A constant record is 11 bytes, so its length is 3 words and the whole entry takes 5.
    return channelRecordWithLength(channel, static_cast<std::int32_t>(words.size()), payload);
}

std::vector<std::int32_t> channelRecordWithLength(std::int32_t channel, std::int32_t length,
                                                  const std::string& payload) {
    std::vector<std::int32_t> out{channel, length};
    std::vector<std::int32_t> words = toWords(payload);
    out.insert(out.end(), words.begin(), words.end());
    return out;
}

std::vector<std::int32_t> joinRecords(std::initializer_list<std::vector<std::int32_t>> parts) {
    std::vector<std::int32_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string rawRecord(const std::vector<float>& values) {
    CacheFileBuilder b;
    // The explicit length keeps the method byte 0, which would otherwise end the literal.
    b.raw(std::string("\x01\xFC\x00", 3)).i32(static_cast<std::int32_t>(values.size()));
    for (float v : values) b.f32(v);
    return b.bytes();
}

std::string constantRecord(std::int32_t count, float value) {
    CacheFileBuilder b;
    b.raw(std::string("\x01\xFC\x01", 3)).i32(count).f32(value);
    return b.bytes();
}

// The fixed fields take 28 bytes; the stream follows directly, with no length of its own.
std::string codedRecord(std::int32_t dx, std::int32_t dy, std::int32_t dz, float scale,
                        float offset, std::int32_t base, std::uint8_t passes,
                        const std::string& stream) {
    CacheFileBuilder b;
    b.raw(std::string("\x01\xFC\x02", 3)).i32(dx).i32(dy).i32(dz).f32(scale).f32(offset).i32(base);
    b.raw(std::string(1, static_cast<char>(passes))).raw(stream);
    return b.bytes();
}

// Needs one output offset per zone, as the count is taken from the zones alone. Input offsets are
// measured from the first zone's start: two zones of 11 bytes get 0 and 11, and their data begins
// at byte 20.
std::string zonedRecord(const std::vector<std::int32_t>& outOffsets,
                        const std::vector<std::string>& zones) {
    CacheFileBuilder b;
    std::uint16_t count = static_cast<std::uint16_t>(zones.size());
    b.raw(std::string("\x02\xFC", 2)).raw(std::string(reinterpret_cast<const char*>(&count), 2));
    for (std::int32_t o : outOffsets) b.i32(o);
    std::int32_t in = 0;
    for (const std::string& z : zones) {
        b.i32(in);
        in += static_cast<std::int32_t>(z.size());
    }
    for (const std::string& z : zones) b.raw(z);
    return b.bytes();
}

std::string zlibStream(const std::string& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                  6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    // compress2 has replaced the upper bound in size with the length really written; the unused
    // tail is cut off.
    out.resize(size);
    return out;
}

std::string packedColourPayload(const std::string& cells) {
    std::string stream = zlibStream(cells);
    CacheFileBuilder b;
    // The length is that of the compressed stream, not of the cells.
    b.i64(static_cast<std::int64_t>(stream.size())).raw(stream);
    return b.bytes();
}

}  // namespace test
}  // namespace osk
