// CacheReader: the state and the checked read primitives of one ImportOsk call.
//
// Every handler of the reader (the container, the grid section, the particle section) reads
// through these primitives. A primitive either delivers exactly what was asked or logs its
// message (an empty message logs nothing) and throws IOErrException, which ImportOsk catches
// once and turns into result 4. Every length, count and size a file states is compared with the
// bytes that remain before anything is allocated, skipped or read for it.
#pragma once

#include <cstdint>

#include "cachefile/ByteSource.h"
#include "cachefile/IOErrException.h"
#include "foundations/CharString.h"

class MirelanFrameData;

namespace osk {
namespace cachefile {

class CacheReader {
public:
    CacheReader(ByteSource& source, MirelanFrameData& frame, bool headerOnly)
        : source(source), frame(frame), headerOnly(headerOnly) {}
    CacheReader(const CacheReader&) = delete;
    CacheReader& operator=(const CacheReader&) = delete;

    // Logs `message` unless it is empty, keeps it as this thread's last failure, then throws
    // IOErrException.
    [[noreturn]] static void fail(const char* message);
    // This thread's last failure: what the last fail() was given, or what noteFailure() set
    // since ("" clears it).
    static const char* lastFailure();
    static void noteFailure(const char* message);

    // Reads count elements of elementSize bytes; when either is 0 nothing is read.
    void read(void* out, std::int64_t elementSize, std::int64_t count, const char* message);
    std::int32_t readInt32(const char* message);
    std::uint32_t readUInt32(const char* message);
    std::int64_t readInt64(const char* message);
    float readFloat(const char* message);
    double readDouble(const char* message);
    // A string in its stream form (int32 length, bytes). A negative length, or one beyond the
    // bytes that remain, fails with `message`.
    void readString(CharString& out, const char* message);

    // Moves forward by n bytes; a negative n or one past the end fails with `message`.
    void skip(std::int64_t n, const char* message);
    // Seeks within the source (origin SEEK_SET, SEEK_CUR or SEEK_END).
    void seek(std::int64_t offset, int origin, const char* message);
    // Fails with `message` unless count elements of elementBytes each (count >= 0) fit in the
    // bytes that remain.
    void requireBytes(std::int64_t count, std::int64_t elementBytes, const char* message);
    std::int64_t remaining() const { return source.remaining(); }

    ByteSource& source;
    MirelanFrameData& frame;
    const bool headerOnly;
    std::int32_t version = 0;  // of the oska2 trailer; 0 in the plain layout
    // Set by the particle summary (chunk 1000), at the end of every particle block and when the
    // tag stream has ended; decides whether a particle block is loaded in header-only mode and
    // whether bounding boxes are computed for its groups.
    bool particleSummarySeen = false;
};

}  // namespace cachefile
}  // namespace osk
