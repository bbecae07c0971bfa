// The zlib wrapper of the codec: the packed colour channel of a grid and zlib-packed particle
// channels are plain zlib streams.
#pragma once

#include <cstdint>

#include "foundations/iArray.h"

// Inflates the zlib stream of srcLength bytes at src into dst, which has room for dstLength
// bytes; reads and writes nothing outside the two ranges (lengths above 4 GiB are fed to zlib
// in pieces). True when the stream ended inside dst. On false, "Error decompressing Zip (%d)\n"
// is logged with zlib's result code. Either way every byte of dst that the stream did not
// produce is set to 0; `produced`, when given, receives the number of bytes it did produce.
//
// Built with libdeflate, a stream that decodes whole into dst is inflated by it in one call (the
// same bytes); every other stream goes through zlib, as unzipBufferWithZlib does.
bool unzipBuffer(const void* src, std::int64_t srcLength, void* dst, std::int64_t dstLength,
                 std::int64_t* produced = nullptr);
// unzipBuffer through zlib alone, in pieces with Z_SYNC_FLUSH: the reference for results,
// partial output and the result code logged.
bool unzipBufferWithZlib(const void* src, std::int64_t srcLength, void* dst,
                         std::int64_t dstLength, std::int64_t* produced = nullptr);

// Appends the zlib stream (level 9) of `length` bytes of src to out, in chunks of 512 KiB.
// False when zlib failed (out is cut back to what it held) or out could not grow (a failed
// growth empties an iArray).
bool zipBuffer(const void* src, std::int64_t length, iArray<char, std::int64_t>& out);

// Whether a zlib stream of streamBytes bytes can inflate to `length` bytes. Deflate expands
// nothing more than 1032-fold (a length-258 match in two bits), so a stream too short for the
// bytes a buffer needs is refused before anything is allocated for them.
inline bool zlibCanInflateTo(std::int64_t streamBytes, std::int64_t length) {
    constexpr std::int64_t kMaxRatio = 1032, kSlack = 1024;
    return length <= kSlack || (length - kSlack + kMaxRatio - 1) / kMaxRatio <= streamBytes;
}
