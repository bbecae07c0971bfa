#include "cachefile/OskReader.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "cachefile/CacheReader.h"
#include "cachefile/GridSection.h"
#include "cachefile/ParticleSection.h"
#include "foundations/Allocation.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "frame/OskFormat.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace osk {
namespace cachefile {

namespace {

using namespace osk::format;

// Thrown inside the guarded region when a version 3 (or lower) trailer holds a negative data
// offset: the file is not one of ours to read, which is result 3 and no message.
struct NegativeDataOffset {};

struct Trailer {
    bool oska2 = false;
    std::int64_t dataOffset = 0;
};

Trailer probeTrailer(CacheReader& r) {
    Trailer t;
    r.seek(0, SEEK_END, "Failed to seek to EOF!\n");
    std::int64_t end = r.source.position();
    r.seek(end - kTrailerMarkerFromEnd, SEEK_SET, "Failed while seeking to oska2 magic!\n");
    char marker[sizeof(kTrailerMarker)];
    r.read(marker, 1, sizeof(marker), "Failed reading oska2 magic!\n");
    t.oska2 = std::memcmp(marker, kTrailerMarker, sizeof(marker)) == 0;
    if (t.oska2) {
        r.seek(end - kTrailerVersionFromEnd, SEEK_SET, "Failed to seek to oska2 version!\n");
        r.version = r.readInt32("Failed reading oska2 version!\n");
        if (r.version >= kFirstWideVersion) {
            r.seek(end - kTrailerWideOffsetFromEnd, SEEK_SET, "Failed seeking to marker chunk!\n");
            t.dataOffset = r.readInt64("Failed reading oska2 data offset!\n");
        } else {
            r.seek(end - kTrailerOffsetFromEnd, SEEK_SET, "Failed seeking to marker chunk!\n");
            t.dataOffset = r.readInt32("Failed reading oska2 data offset!\n");
            if (t.dataOffset < 0) throw NegativeDataOffset();
        }
    }
    r.seek(0, SEEK_SET, "");
    return t;
}

void readChunkArea(CacheReader& r, std::int64_t dataOffset) {
    // The chunk area begins behind the word the data offset points at. A negative offset fails
    // the seek; one beyond the end leaves nothing for the first chunk id, whose read fails.
    if (dataOffset < 0) CacheReader::fail("");
    if (dataOffset > r.source.size() - 4) CacheReader::fail("Failed reading chunk id!\n");
    r.seek(dataOffset + 4, SEEK_SET, "");
    for (;;) {
        std::int32_t id = r.readInt32("Failed reading chunk id!\n");
        if (id == kChunkEnd) break;
        std::int64_t size = r.version >= kFirstWideVersion
                                ? r.readInt64("Failed reading chunk size!\n")
                                : r.readInt32("Failed reading chunk size!\n");
        // A size that is negative or reaches past the end cannot be a chunk of this file: it
        // would loop backwards or skip beyond the end.
        if (size < 0 || size > r.remaining()) CacheReader::fail("Failed reading chunk size!\n");
        if (id == kChunkParticleSummary) {
            readParticleSummary(r, size);
            r.readInt32("Failed reading chunk id!\n");  // the separator
            if (r.version <= kLastSummaryOnlyVersion) break;
        } else if (id == kChunkComment) {
            r.readString(r.frame.comment, "");
        } else if (id == kChunkParticleData && !r.headerOnly) {
            readParticleData(r, size);
        } else if (id == kChunkChannelRanges) {
            readChannelRanges(r, size);
        } else {
            r.skip(size, "");  // unknown chunk, or the particle data in header-only mode
        }
    }
    r.seek(0, SEEK_SET, "");
}

void readTagStream(CacheReader& r) {
    MirelanFrameData& f = r.frame;
    char magic[sizeof(kMagic)];
    r.read(magic, 1, sizeof(magic), "");
    if (std::memcmp(magic, kMagic, sizeof(magic)) != 0) CacheReader::fail("no hdr\n");
    for (;;) {
        std::int32_t tag = r.readInt32("0\n");
        switch (tag) {
            case kTagChannelMask:
                readChannelMask(r);
                break;
            case kTagGridTransform:
                readGridTransform(r);
                break;
            case kTagGridBlock:
                readGridBlock(r);
                break;
            case kTagFrameNumber:
                f.frameNumber = r.readInt32("4\n");
                break;
            case kTagStepTime:
                f.stepTime = r.readFloat("7\n");
                break;
            case kTagAuxTransform:
                r.read(f.auxTm[0], 4, 12, "6\n");
                break;
            case kTagRawParticles:
            case kTagCodedParticles:
                readParticleBlock(r, tag);
                break;
            case kTagFrameTime:
                f.setFrameTime(static_cast<double>(r.readFloat("20\n")));
                break;
            case kTagInfoWord:
                r.read(f.frameInfo + kInfoTag9Bytes, 1, 4, "21\n");
                f.auxFloat = r.readFloat("22\n");
                break;
            case kTagTimes:
                r.read(f.frameInfo + kInfoFrameTime, 1, 8, "24\n");
                r.read(f.frameInfo + kInfoSecondTime, 1, 8, "25\n");
                break;
            case kTagAuxTransforms:
                for (auto& tm : f.auxTm) r.read(tm, 4, 12, "11\n");
                r.read(f.frameInfo + kInfoTag11Bytes, 1, 8, "x111\n");
                break;
            case kTagFrameInfo: {
                std::uint32_t n = r.readUInt32("12\n");
                std::int64_t kept = n < kFrameInfoBytes ? n : kFrameInfoBytes;
                r.read(f.frameInfo, 1, kept, "12\n");
                r.skip(static_cast<std::int64_t>(n) - kept, "x121\n");
                break;
            }
            default:
                return;  // any other tag ends the stream; what follows is never read
        }
    }
}

// A file of the plain layout ends at its terminating tag. When the bytes behind that tag are
// the data offset word and the id of a chunk of the chunk area, the file is a chunked frame
// whose trailer was cut off (with it, possibly, its particles, comment and ranges): broken.
void refuseCutChunkArea(CacheReader& r) {
    if (r.remaining() < 8) return;
    std::int32_t words[2];
    r.read(words, 4, 2, "");
    const bool chunkId = words[1] >= kChunkParticleSummary && words[1] <= kChunkChannelRanges;
    if (words[0] == kDataOffsetWord && chunkId)
        CacheReader::fail("Chunk area without its trailer: the file was cut short!\n");
}

}  // namespace

int importOskFrame(MirelanFrameData& frame, ByteSource& source, const char* fileName,
                   bool headerOnly) {
    frame.resetHeader(headerOnly);
    frame.comprDataSzInts = 0;
    frame.frameNumber = 0;
    CacheReader::noteFailure("");
    CacheReader reader(source, frame, headerOnly);
    try {
        Trailer trailer = probeTrailer(reader);
        if (trailer.oska2) readChunkArea(reader, trailer.dataOffset);
        readTagStream(reader);
        if (!trailer.oska2) refuseCutChunkArea(reader);
        reader.particleSummarySeen = true;
        if (headerOnly && !frame.setNoGridRecords()) CacheReader::fail("");
        return kImportOk;
    } catch (const NegativeDataOffset&) {
        return kImportCannotOpen;
    } catch (const IOErrException&) {
        // The failed read or check has logged its message.
    } catch (...) {
        // An allocation failure raised by the allocator.
        CacheReader::noteFailure("out of memory");
    }
    logMessage("MirelanFrameData::ImportOsk broken or bad memory allocation. File is: %s\n",
               fileName ? fileName : "");
    releaseArray(frame.comprData);
    frame.comprDataSzInts = 0;
    return kImportBroken;
}

const char* importFailureMessage() {
    return CacheReader::lastFailure();
}

}  // namespace cachefile
}  // namespace osk

int MirelanFrameData::ImportOsk(const char* fileName, bool singleAttempt, bool headerOnly) {
    using namespace osk::cachefile;
    resetHeader(headerOnly);
    comprDataSzInts = 0;
    frameNumber = 0;
    CacheReader::noteFailure("");
    if (!fileName || !fileName[0]) return kImportCannotOpen;

    // A file that another process still holds may refuse the open for a moment (EINVAL on the
    // system this format comes from): retried up to 30 times, 200 ms apart, unless told not to.
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 30; ++attempt) {
        errno = 0;
        file = openFileUtf8(fileName, "rb");
        if (file || singleAttempt || errno != EINVAL) break;
        osk::platform::sleepMilliseconds(200);
    }
    if (!file) return kImportCannotOpen;

    FileSource source(file);
    int result = importOskFrame(*this, source, fileName, headerOnly);
    std::fclose(file);
    return result;
}
