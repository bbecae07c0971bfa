/*
 * Turns a ByteSource into typed reads that deliver in full or throw. Sizes are checked against the
 * remaining bytes first, and failures go through fail(), which records the message per thread
 * before throwing, so callers need no result checks.
 */
#include "cachefile/CacheReader.h"

#include <cstring>

#include "foundations/Allocation.h"
#include "foundations/Log.h"

namespace osk {
namespace cachefile {

namespace {
// Reader messages are short; a longer one is kept cut.
thread_local char tLastFailure[256] = "";
}  // namespace

void CacheReader::fail(const char* message) {
    // The "%s" keeps percent signs in the message from being taken as format directives.
    if (message && message[0]) logMessage("%s", message);
    noteFailure(message);
    throw IOErrException();
}

const char* CacheReader::lastFailure() {
    return tLastFailure;
}

void CacheReader::noteFailure(const char* message) {
    std::strncpy(tLastFailure, message ? message : "", sizeof(tLastFailure) - 1);
    // strncpy adds no terminator when the message fills the 255 bytes it may copy.
    tLastFailure[sizeof(tLastFailure) - 1] = '\0';
}

void CacheReader::requireBytes(std::int64_t count, std::int64_t elementBytes, const char* message) {
    if (count < 0 || elementBytes < 0) fail(message);
    // Dividing avoids the overflow that count * elementBytes could hit, and makes the product in
    // read() safe. With 100 bytes left and 8-byte elements, 12 pass and 13 fail.
    if (elementBytes > 0 && count > source.remaining() / elementBytes) fail(message);
}

void CacheReader::read(void* out, std::int64_t elementSize, std::int64_t count,
                       const char* message) {
    if (elementSize == 0 || count == 0) return;
    requireBytes(count, elementSize, message);
    if (!source.read(out, elementSize * count)) fail(message);
}

std::int32_t CacheReader::readInt32(const char* message) {
    std::int32_t v;
    // The bytes are copied as they stand, so the host must share the file's little-endian order. A
    // failed read throws, so v is not returned unset.
    read(&v, 4, 1, message);
    return v;
}

std::uint32_t CacheReader::readUInt32(const char* message) {
    std::uint32_t v;
    read(&v, 4, 1, message);
    return v;
}

std::int64_t CacheReader::readInt64(const char* message) {
    std::int64_t v;
    read(&v, 8, 1, message);
    return v;
}

float CacheReader::readFloat(const char* message) {
    float v;
    read(&v, 4, 1, message);
    return v;
}

double CacheReader::readDouble(const char* message) {
    double v;
    read(&v, 8, 1, message);
    return v;
}

void CacheReader::readString(CharString& out, const char* message) {
    std::int32_t n = readInt32(message);
    requireBytes(n, 1, message);
    if (n == 0) {
        out.assign(nullptr, 0);
        return;
    }
    // Short strings (names, most comments) come through the stack; longer ones through a block
    // whose size the check above has bounded by the bytes that remain.
    std::int32_t stack[64];
    std::int32_t* words = stack;
    std::int32_t* heap = nullptr;
    // The stack block holds 256 bytes. A string of 257 takes the heap, rounded up to (257 + 3) / 4
    // = 65 words.
    if (n > static_cast<std::int32_t>(sizeof(stack))) {
        if (!newArray(heap, (static_cast<std::int64_t>(n) + 3) / 4)) fail(message);
        words = heap;
    }
    bool ok = source.read(words, n);
    if (ok) out.assign(reinterpret_cast<const char*>(words), n);
    // Released before fail(), which throws and would leave the block without an owner.
    releaseArray(heap);
    if (!ok) fail(message);
}

void CacheReader::skip(std::int64_t n, const char* message) {
    // Negative n is refused here because the source's own seek would accept a move backwards.
    if (n < 0 || n > source.remaining() || !source.seek(n, SEEK_CUR)) fail(message);
}

void CacheReader::seek(std::int64_t offset, int origin, const char* message) {
    if (!source.seek(offset, origin)) fail(message);
}

}  // namespace cachefile
}  // namespace osk
