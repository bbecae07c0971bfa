// ByteSource: the bytes the cache reader reads from, a file or a block in memory.
//
// The source knows its size, and every read and seek is checked against it: a read takes
// exactly the bytes asked for or fails, a seek lands inside 0..size or fails, and neither moves
// the position when it fails. So the reader can compare any length a file states with
// remaining() before it allocates or skips, and the same reader runs on memory (the fuzzer, the
// tests) without touching the disk.
#pragma once

#include <cstdint>
#include <cstdio>

namespace osk {
namespace cachefile {

class ByteSource {
public:
    virtual ~ByteSource() = default;

    // False when the size could not be measured (a file whose end cannot be sought).
    bool valid() const { return size_ >= 0; }
    std::int64_t size() const { return size_; }
    std::int64_t position() const { return position_; }
    std::int64_t remaining() const { return size_ - position_; }

    // Moves to `offset` from the start (SEEK_SET), the position (SEEK_CUR) or the end
    // (SEEK_END); false, position unchanged, when the target is outside 0..size.
    bool seek(std::int64_t offset, int origin);
    // Copies exactly `n` bytes to `out` and advances; false, position unchanged, when fewer
    // remain or the underlying read comes up short. n == 0 reads nothing and succeeds.
    bool read(void* out, std::int64_t n);

protected:
    // Copies n bytes from absolute offset `at`; true when all arrived.
    virtual bool fetch(void* out, std::int64_t at, std::int64_t n) = 0;

    std::int64_t size_ = -1;
    std::int64_t position_ = 0;
};

// A block of memory the source does not own.
class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, std::int64_t size);

private:
    bool fetch(void* out, std::int64_t at, std::int64_t n) override;
    const unsigned char* data_;
};

// An open file the source does not own (the caller closes it). Its size is measured once, at
// construction; a file that shrinks afterwards fails the read that reaches past its new end.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file);

private:
    bool fetch(void* out, std::int64_t at, std::int64_t n) override;
    std::FILE* file_;
    std::int64_t filePosition_ = -1;  // where the stream stands; -1 unknown
};

}  // namespace cachefile
}  // namespace osk
