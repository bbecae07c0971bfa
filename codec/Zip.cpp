/*
 * Packs and unpacks whole in-memory buffers as zlib streams. Unpacking tries a single libdeflate
 * call first where that is built in; a stream it declines is decoded again from its first byte by
 * the zlib loop, which overwrites whatever the first attempt left in dst. Packing appends to the
 * caller's array, growing it a chunk at a time and trimming it to what deflate wrote. Calls share
 * no state: each sets up and releases its own decompressor or z_stream.
 */
#include "codec/Zip.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#if defined(OSK_HAVE_LIBDEFLATE)
#include <libdeflate.h>
#endif

#include "foundations/Log.h"

namespace {
// zlib counts in 32-bit unsigned numbers.
constexpr std::int64_t kZlibPiece = std::int64_t(1) << 30;
}  // namespace

#if defined(OSK_HAVE_LIBDEFLATE)
namespace {
// The whole stream in one call, when it decodes into dst: the bytes are those zlib makes (a
// zlib stream has one decoding), in about half the time. Anything else (a damaged stream, one
// that needs more room than dst has) is left to zlib, whose partial output and result code are
// what callers have always seen.
bool inflateWhole(const void* src, std::int64_t srcLength, void* dst, std::int64_t dstLength,
                  std::int64_t* produced) {
    if (!src || !dst || srcLength <= 0 || dstLength <= 0) return false;
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    if (!d) return false;
    std::size_t used = 0, made = 0;
    // Because &made is passed, a stream shorter than dst counts as a success and reports its size,
    // where a null pointer would give LIBDEFLATE_SHORT_OUTPUT.
    libdeflate_result result = libdeflate_zlib_decompress_ex(
        d, src, std::size_t(srcLength), dst, std::size_t(dstLength), &used, &made);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) return false;
    if (std::int64_t(made) < dstLength)
        std::memset(static_cast<char*>(dst) + made, 0, std::size_t(dstLength - std::int64_t(made)));
    if (produced) *produced = std::int64_t(made);
    return true;
}
}  // namespace
#endif

bool unzipBuffer(const void* src, std::int64_t srcLength, void* dst, std::int64_t dstLength,
                 std::int64_t* produced) {
#if defined(OSK_HAVE_LIBDEFLATE)
    if (inflateWhole(src, srcLength, dst, dstLength, produced)) return true;
#endif
    return unzipBufferWithZlib(src, srcLength, dst, dstLength, produced);
}

bool unzipBufferWithZlib(const void* src, std::int64_t srcLength, void* dst,
                         std::int64_t dstLength, std::int64_t* produced) {
    if (produced) *produced = 0;
    // A null pointer or a negative length becomes an empty range, so neither the loop nor the zero
    // fill at the end touches memory through it.
    if (srcLength < 0) srcLength = 0;
    if (dstLength < 0) dstLength = 0;
    if (!src) srcLength = 0;
    if (!dst) dstLength = 0;

    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    int result = inflateInit(&zs);
    std::int64_t written = 0;
    if (result == Z_OK) {
        const Bytef* in = static_cast<const Bytef*>(src);
        Bytef* out = static_cast<Bytef*>(dst);
        std::int64_t inLeft = srcLength, outLeft = dstLength;
        for (;;) {
            // Both windows are cut afresh each round from what is left, so input zlib did not
            // consume is offered again. An output range of 2.5 GiB is offered as at most 1 GiB, 1
            // GiB and 0.5 GiB when each window fills.
            uInt inPiece = uInt(std::min(inLeft, kZlibPiece));
            uInt outPiece = uInt(std::min(outLeft, kZlibPiece));
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = inPiece;
            zs.next_out = out;
            zs.avail_out = outPiece;
            result = inflate(&zs, Z_SYNC_FLUSH);
            std::int64_t used = inPiece - zs.avail_in, made = outPiece - zs.avail_out;
            in += used;
            inLeft -= used;
            out += made;
            outLeft -= made;
            written += made;
            if (result != Z_OK) break;
            // Go on only while a piece boundary, not the end of either buffer, stopped zlib.
            bool morePieces =
                (zs.avail_in == 0 && inLeft > 0) || (zs.avail_out == 0 && outLeft > 0);
            // Leaving here with Z_OK means the input ran out or dst filled before the stream
            // ended; it is reported below as a failure with code 0.
            if (!morePieces) break;
        }
        inflateEnd(&zs);
    }
    // Runs after failures too: if inflateInit failed, written is 0 and the whole of dst is
    // cleared.
    if (written < dstLength)
        std::memset(static_cast<Bytef*>(dst) + written, 0, std::size_t(dstLength - written));
    if (produced) *produced = written;
    if (result != Z_STREAM_END) {
        logMessage("Error decompressing Zip (%d)\n", result);
        return false;
    }
    return true;
}

bool zipBuffer(const void* src, std::int64_t length, iArray<char, std::int64_t>& out) {
    constexpr std::int64_t kChunk = 0x80000;
    const std::int64_t start = out.Count();
    if (length < 0 || (!src && length > 0)) return false;
    z_stream zs;
    std::memset(&zs, 0, sizeof(zs));
    if (deflateInit(&zs, 9) != Z_OK) return false;
    const Bytef* in = static_cast<const Bytef*>(src);
    std::int64_t inLeft = length;
    bool ok = true;
    int result = Z_OK;
    for (;;) {
        if (zs.avail_in == 0 && inLeft > 0) {
            uInt piece = uInt(std::min(inLeft, kZlibPiece));
            zs.next_in = const_cast<Bytef*>(in);
            zs.avail_in = piece;
            in += piece;
            inLeft -= piece;
        }
        // Z_FINISH starts once the last piece has been handed over, even if part of it is still
        // unread, and stays for the remaining calls, as deflate requires. With length 0 the first
        // call already finishes, giving a valid empty stream.
        const int flush = inLeft == 0 ? Z_FINISH : Z_NO_FLUSH;
        const std::int64_t at = out.Count();
        if (!out.SetSize(at + kChunk)) {
            ok = false;
            break;
        }
        // Taken after SetSize, since growing the array may move its data.
        zs.next_out = reinterpret_cast<Bytef*>(out.Data() + at);
        zs.avail_out = uInt(kChunk);
        result = deflate(&zs, flush);
        out.SetSize(at + (kChunk - std::int64_t(zs.avail_out)));
        if (result == Z_STREAM_END) break;
        // Z_BUF_ERROR only says that this call could make no progress; the next round brings fresh
        // room.
        if (result != Z_OK && result != Z_BUF_ERROR) {
            ok = false;
            break;
        }
    }
    deflateEnd(&zs);
    // A failed growth leaves Count() at 0, below start; taking the smaller of the two keeps this
    // line from growing the array again.
    if (!ok) out.SetSize(start < out.Count() ? start : out.Count());
    return ok;
}
