/*
 * Serves bounds-checked reads from a memory block or a stdio stream. The base class keeps the
 * logical position and does the range checks; a derived class sets the size at construction and
 * copies bytes in fetch, which read() calls with a non-empty range that lies inside the source.
 */
#include "cachefile/ByteSource.h"

#include <cstring>

#include "platform/Platform.h"

namespace osk {
namespace cachefile {

bool ByteSource::seek(std::int64_t offset, int origin) {
    if (size_ < 0) return false;
    std::int64_t base = origin == SEEK_CUR ? position_ : origin == SEEK_END ? size_ : 0;
    if (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END) return false;
    // base + offset inside 0..size, without overflowing.
    if (offset < -base || offset > size_ - base) return false;
    position_ = base + offset;
    return true;
}

bool ByteSource::read(void* out, std::int64_t n) {
    if (n == 0) return true;
    // Subtracting cannot overflow, because the position stays within 0..size; position + n could
    // for a huge n.
    if (n < 0 || size_ < 0 || n > size_ - position_) return false;
    if (!fetch(out, position_, n)) return false;
    position_ += n;
    return true;
}

MemorySource::MemorySource(const void* data, std::int64_t size)
    : data_(static_cast<const unsigned char*>(data)) {
    // A null block is accepted with size 0 alone; otherwise -1 marks the source invalid, and seeks
    // and non-empty reads fail.
    size_ = data || size == 0 ? (size < 0 ? -1 : size) : -1;
}

bool MemorySource::fetch(void* out, std::int64_t at, std::int64_t n) {
    std::memcpy(out, data_ + at, static_cast<std::size_t>(n));
    return true;
}

FileSource::FileSource(std::FILE* file) : file_(file) {
    if (!file_ || !platform::seek64(file_, 0, SEEK_END)) return;
    std::int64_t end = platform::tell64(file_);
    if (end < 0) return;
    size_ = end;
    filePosition_ = end;
}

bool FileSource::fetch(void* out, std::int64_t at, std::int64_t n) {
    // seek() moves just the logical position, so the stream is repositioned here, and sequential
    // reads skip that step.
    if (filePosition_ != at) {
        if (!platform::seek64(file_, at, SEEK_SET)) {
            filePosition_ = -1;
            return false;
        }
        filePosition_ = at;
    }
    auto* dst = static_cast<unsigned char*>(out);
    std::int64_t done = 0;
    while (done < n) {
        // fread takes a size_t; large blocks go in pieces of at most 1 GiB.
        std::int64_t piece =
            n - done < (std::int64_t(1) << 30) ? n - done : (std::int64_t(1) << 30);
        std::size_t got = std::fread(dst + done, 1, static_cast<std::size_t>(piece), file_);
        done += static_cast<std::int64_t>(got);
        if (got != static_cast<std::size_t>(piece)) {
            // After a short read the stream's place is uncertain; -1 forces a seek next time.
            filePosition_ = -1;
            return false;
        }
    }
    filePosition_ = at + n;
    return true;
}

}  // namespace cachefile
}  // namespace osk
