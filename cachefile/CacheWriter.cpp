/*
 * Serializes a frame as a tag stream, then sized chunks, then a trailer that points back to where
 * the chunks begin. Counts and sizes known only after their data are written as placeholders and
 * patched, so the stream must be seekable and stand at its end between steps. Write errors travel
 * as exceptions up to writeCacheFile, which gives the file its final name only after the content
 * is complete and the stream has closed without error.
 */
#include "cachefile/CacheWriter.h"

#include <climits>
#include <cstring>
#include <new>

#include "cachefile/IOErrException.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "cachefile/ReplacingFile.h"
#include "codec/Zip.h"
#include "foundations/CharString.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "frame/OskFormat.h"
#include "frame/PGroup.h"
#include "naming/CreateDirectories.h"
#include "naming/PathParts.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"

namespace {

using namespace osk::format;

// The length goes first and no terminator follows, which is the form CacheReader::readString takes
// apart.
void writeString(std::FILE* file, const CharString& text) {
    writeInt32(file, text.length());
    WriteCacheData(text.text(), static_cast<std::size_t>(text.length()), file);
}

// A count or size the file stores in 32 bits; a larger one cannot be written truthfully.
std::int32_t narrowSize(std::int64_t n) {
    // 2147483647 still passes; one more throws, since a plain cast would store a wrong size and a
    // reader would lose its place in everything behind it.
    if (n < 0 || n > INT32_MAX) {
        logMessage("WriteCacheData failed, size %.0f does not fit the file\n",
                   static_cast<double>(n));
        throw IOErrException();
    }
    return static_cast<std::int32_t>(n);
}

// Writes `value` at `position` and returns to the end of the file (the count of a list whose
// length is known only after it was written).
void patchInt32(std::FILE* file, std::int64_t position, std::int32_t value) {
    // Overwriting four existing bytes leaves the file length alone. The return to the end matters,
    // because the next write would otherwise land on top of the data after the count.
    osk::platform::seek64(file, position, SEEK_SET);
    writeInt32(file, value);
    osk::platform::seek64(file, 0, SEEK_END);
}

// Apart from the grid block and the frame info, the tags carry no length. A reader must know the
// width and order of the fields behind each tag, so changing either here changes the format.
void writeTagStream(MirelanFrameData& frame, std::FILE* file, int channelMask) {
    const std::uint8_t* info = frame.frameInfo;
    WriteCacheData(kMagic, sizeof(kMagic), file);

    writeInt32(file, kTagChannelMask);
    writeInt32(file, channelMask);

    writeInt32(file, kTagGridTransform);
    for (float v : frame.gridTm) writeFloat(file, v);

    writeInt32(file, kTagGridBlock);
    for (std::int32_t n : frame.resolution) writeInt32(file, n);
    // Without a data pointer the stored size is ignored and 0 is written; WriteCacheData then
    // returns before it touches the null pointer. The count is in 32-bit words, so 1000 here means
    // 4000 bytes in the file.
    std::int32_t words = frame.comprData ? frame.comprDataSzInts : 0;
    if (words < 0) words = 0;
    logMessage("Channels data size in file is %d elements.\n", words);
    writeInt32(file, words);
    // The records are little-endian words in memory as in the file.
    WriteCacheData(frame.comprData, static_cast<std::size_t>(words) * 4, file);

    writeInt32(file, kTagFrameNumber);
    writeInt32(file, frame.frameNumber);

    writeInt32(file, kTagStepTime);
    writeFloat(file, frame.stepTime);

    writeInt32(file, kTagInfoWord);
    // Copied raw from the info block, so these bytes keep their memory order instead of passing
    // through the little-endian scalar writers.
    WriteCacheData(info + kInfoTag9Bytes, 4, file);
    writeFloat(file, frame.auxFloat);

    writeInt32(file, kTagTimes);
    WriteCacheData(info + kInfoFrameTime, 8, file);
    WriteCacheData(info + kInfoSecondTime, 8, file);

    writeInt32(file, kTagAuxTransforms);
    for (const auto& tm : frame.auxTm)
        for (float v : tm) writeFloat(file, v);
    WriteCacheData(info + kInfoTag11Bytes, 8, file);

    writeInt32(file, kTagFrameInfo);
    writeInt32(file, kFrameInfoBytes);
    WriteCacheData(info, kFrameInfoBytes, file);

    writeInt32(file, kTagEnd);
}

// Bit k stands for particle channel k: a group with channels 0 and 2 gives 5. The shift needs
// channel numbers below 32. A grid-velocity group also gets the velocity bit when the caller's
// channel mask has it, even if the group holds no such channel itself.
std::uint32_t summaryMask(MirelanFrameData::PGroup& group, int channelMask) {
    std::uint32_t mask = 0;
    for (int k = 0; k < MirelanFrameData::PGroup::kChannelCount; ++k)
        if (group.hasParticleChannel(k)) mask |= 1u << k;
    if (group.kind == kGroupKindGridVelocity &&
        (static_cast<std::uint32_t>(channelMask) & osk::kMaskVelocity))
        mask |= 1u << osk::kParticleVelocity;
    return mask;
}

// Holds what describes the groups but none of their channel values. With no groups it still writes
// a count of 0 and the box, so the chunk has content in any frame.
void writeParticleSummary(MirelanFrameData& frame, std::FILE* file, int channelMask) {
    int groups = frame.groups.Count();
    writeInt32(file, groups);
    for (int g = 0; g < groups; ++g) {
        MirelanFrameData::PGroup& group = frame.groups[g];
        writeString(file, group.name);
        writeInt32(file, group.count);
        writeInt32(file, static_cast<std::int32_t>(summaryMask(group, channelMask)));
        writeInt32(file, group.kind);
    }
    for (const auto& corner : frame.particleBox)
        for (float v : corner) writeFloat(file, v);
}

// One channel entry; a channel held only decoded is packed with zlib on the way.
void writeParticleChannel(std::FILE* file, MirelanFrameData::PGroup& group, int k) {
    const MirelanFrameData::PGroup::ChannelRecord& record = group.recordView(k);
    // Compressed bytes win when a record has both forms; they go out with the method they were
    // made with, so nothing is packed a second time.
    if (record.compressed.Count() > 0) {
        std::int32_t size = narrowSize(record.compressed.Count());
        writeInt32(file, k);
        writeInt32(file, record.method);
        writeInt32(file, size);
        WriteCacheData(record.compressed.Data(), static_cast<std::size_t>(size), file);
        return;
    }
    ByteArray packed;
    // Packing comes before the first write because the size precedes the bytes. A failure throws
    // bad_alloc, which writeCacheFile turns into its failure code.
    if (!zipBuffer(record.decoded.Data(), record.decoded.Count(), packed)) throw std::bad_alloc();
    std::int32_t size = narrowSize(packed.Count());
    writeInt32(file, k);
    writeInt32(file, kMethodZlib);
    writeInt32(file, size);
    WriteCacheData(packed.Data(), static_cast<std::size_t>(size), file);
}

void writeParticleData(MirelanFrameData& frame, std::FILE* file) {
    int groups = frame.groups.Count();
    writeInt32(file, groups);
    for (int g = 0; g < groups; ++g) {
        MirelanFrameData::PGroup& group = frame.groups[g];
        writeString(file, group.name);
        writeInt32(file, group.kind);
        writeInt32(file, group.count);
        WriteCacheData(group.auxValue, sizeof(group.auxValue), file);
        // Channels without data are skipped, so the count is unknown until the loop ends. If
        // channels 0, 3 and 5 have data, the 0 written here is patched to 3.
        std::int64_t countPosition = osk::platform::tell64(file);
        writeInt32(file, 0);
        std::int32_t written = 0;
        for (int k = 0; k < MirelanFrameData::PGroup::kChannelCount; ++k) {
            if (!group.channelHasData(k)) continue;
            writeParticleChannel(file, group, k);
            ++written;
        }
        patchInt32(file, countPosition, written);
    }
}

bool hasGridChannels(MirelanFrameData& frame) {
    // hasChannel must return exactly 1; another non-zero result does not count as present. The
    // same test filters the entries in writeRanges.
    for (int k = 0; k < osk::kGridDefinedChannels; ++k)
        if (frame.hasChannel(k) == 1) return true;
    return false;
}

void writeRanges(MirelanFrameData& frame, std::FILE* file) {
    std::int64_t countPosition = osk::platform::tell64(file);
    writeInt32(file, 0);
    std::int32_t written = 0;
    for (int k = 0; k < MirelanFrameData::kChannelCount; ++k) {
        // The speed channel is exempt from the presence test, so its range alone decides whether
        // it is written.
        if (k != osk::kGridSpeed && frame.hasChannel(k) != 1) continue;
        // The negated form also skips a range with a NaN bound, which a test for max < min would
        // let through. Equal bounds are kept: 0..0 is written, 1..-1 is not.
        if (!(frame.rangeMax[k] >= frame.rangeMin[k])) continue;
        writeInt32(file, k);
        writeFloat(file, frame.rangeMin[k]);
        writeFloat(file, frame.rangeMax[k]);
        ++written;
    }
    patchInt32(file, countPosition, written);
}

void writeWholeFile(MirelanFrameData& frame, std::FILE* file, int channelMask) {
    writeTagStream(frame, file, channelMask);
    writeInt32(file, kDataOffsetWord);
    // Taken after the word was written, hence the 4 bytes back: if the word starts at 5000, tell64
    // gives 5004 and the trailer stores 5000.
    std::int64_t dataOffset = osk::platform::tell64(file) - 4;

    ChunkWriter chunk(file);
    chunk.begin(kChunkParticleSummary);
    writeParticleSummary(frame, file, channelMask);
    chunk.end();
    // Must come after end(), which would otherwise count these four bytes into the chunk's size.
    writeInt32(file, kSummarySeparator);

    chunk.begin(kChunkComment);
    writeString(file, frame.comment);
    chunk.end();

    // A frame without groups gets no particle chunk at all, rather than an empty one; the ranges
    // chunk below follows the same rule.
    if (frame.groups.Count() > 0) {
        chunk.begin(kChunkParticleData);
        writeParticleData(frame, file);
        chunk.end();
    }
    if (hasGridChannels(frame)) {
        chunk.begin(kChunkChannelRanges);
        writeRanges(frame, file);
        chunk.end();
    }

    // The end id stands bare, with no size behind it. The offset, version and marker then fill the
    // last 8 + 4 + 8 = 20 bytes, a fixed length that can be located from the end of the file.
    writeInt32(file, kChunkEnd);
    writeInt64(file, dataOffset);
    writeInt32(file, kVersion);
    WriteCacheData(kTrailerMarker, sizeof(kTrailerMarker), file);
}

}  // namespace

int writeCacheFile(MirelanFrameData& frame, const char* fileName, int channelMask) {
    if (!fileName || !*fileName) return kCacheWriteFailed;
    // Written beside the final name and renamed over it at the end: the frame that had the name
    // stays whole until the new one is.
    osk::cachefile::ReplacingFile target;
    std::FILE* file = target.open(fileName);
    if (!file) {
        // The first open may have failed because the directory does not exist, so it is created
        // and the open tried once more.
        createDirectories(directoryOf(fileName));
        file = target.open(fileName);
        if (!file) return kCacheWriteFailed;
    }

    bool failure = false;
    try {
        // Catching everything covers both IOErrException and bad_alloc, so the stream is still
        // closed below and the caller gets a result code.
        writeWholeFile(frame, file, channelMask);
    } catch (...) {
        failure = true;
    }

    // A full device often shows only when the buffered tail is flushed, so a failed flush or
    // close is an error of the stream as much as a failed write.
    int errorNumber = 0;
    // Runs after a failed write too, and before commit, so buffered bytes have reached the file by
    // the time it takes the final name.
    bool ioError = !target.close(errorNumber);
    if (!failure && !ioError) {
        if (target.commit(errorNumber)) return 0;
        // A failed rename is reported like a stream error, with the number commit supplied.
        ioError = true;
    }
    if (failure) logMessage("Exception has been thrown while writing the simulation cache file!\n");
    if (ioError) logMessage("File error code: %d\n", errorNumber);
    return kCacheWriteFailed;  // the temporary goes with `target`
}
