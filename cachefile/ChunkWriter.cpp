/*
 * Puts raw bytes, scalars and chunk frames on a stdio stream, with WriteCacheData as the one place
 * where a short write is detected. Integers are split by shifts, so the file's byte order does not
 * depend on the host. A ChunkWriter remembers a single size position: begin and end must be
 * paired, and chunks cannot nest.
 */
#include "cachefile/ChunkWriter.h"

#include <cstring>

#include "cachefile/IOErrException.h"
#include "foundations/Log.h"
#include "platform/Platform.h"

namespace {
constexpr std::size_t kPiece = 1048576;
}  // namespace

void WriteCacheData(const void* data, std::size_t length, std::FILE* file) {
    const char* bytes = static_cast<const char*>(data);
    // A block of exactly 1 MiB is left to the final write; 2.5 MiB makes two full pieces and a
    // half one.
    while (length > kPiece) {
        std::size_t pieces = std::fwrite(bytes, kPiece, 1, file);
        if (pieces != 1) {
            logMessage("WriteCacheData failed, expected %d, got %d\n", static_cast<int>(kPiece),
                       static_cast<int>(pieces));
            throw IOErrException();
        }
        bytes += kPiece;
        length -= kPiece;
    }
    if (length == 0) return;
    std::size_t pieces = std::fwrite(bytes, length, 1, file);
    if (pieces != 1) {
        logMessage("WriteCacheData failed, expected %d, got %d\n", static_cast<int>(length),
                   static_cast<int>(pieces));
        throw IOErrException();
    }
}

void writeInt32(std::FILE* file, std::int32_t value) {
    std::uint32_t u = static_cast<std::uint32_t>(value);
    unsigned char b[4] = {static_cast<unsigned char>(u), static_cast<unsigned char>(u >> 8),
                          static_cast<unsigned char>(u >> 16), static_cast<unsigned char>(u >> 24)};
    WriteCacheData(b, 4, file);
}

void writeInt64(std::FILE* file, std::int64_t value) {
    std::uint64_t u = static_cast<std::uint64_t>(value);
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(u >> (8 * i));
    WriteCacheData(b, 8, file);
}

void writeFloat(std::FILE* file, float value) {
    std::int32_t bits;
    // Copying the bits keeps NaN payloads and negative zero intact.
    std::memcpy(&bits, &value, 4);
    writeInt32(file, bits);
}

void ChunkWriter::begin(std::int32_t id) {
    writeInt32(file_, id);
    sizePosition_ = osk::platform::tell64(file_);
    writeInt64(file_, 0);
}

void ChunkWriter::end() {
    // The 8 is the size field itself: position 100 and an end at 120 leave a 12-byte payload.
    std::int64_t size = osk::platform::tell64(file_) - sizePosition_ - 8;
    osk::platform::seek64(file_, sizePosition_, SEEK_SET);
    writeInt64(file_, size);
    osk::platform::seek64(file_, 0, SEEK_END);
}
