// The writer's output primitives: checked writes in pieces of at most 1 MiB, little-endian
// scalars, and the framing of one chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Writes `length` bytes in pieces of at most 1 MiB, or logs the short write and throws
// IOErrException.
void WriteCacheData(const void* data, std::size_t length, std::FILE* file);

// Little-endian scalars through WriteCacheData.
void writeInt32(std::FILE* file, std::int32_t value);
void writeInt64(std::FILE* file, std::int64_t value);
void writeFloat(std::FILE* file, float value);

// Frames the payload of one chunk: begin writes the id and a placeholder size, end writes the
// size of what came between them (int64) and returns to the end of the file.
class ChunkWriter {
public:
    explicit ChunkWriter(std::FILE* file) : file_(file) {}
    void begin(std::int32_t id);
    void end();

private:
    std::FILE* file_;
    std::int64_t sizePosition_ = 0;
};
