#include "cachefile/GridSection.h"

#include <cstring>

#include "foundations/Allocation.h"
#include "foundations/Limits.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"

namespace osk {
namespace cachefile {

void readChannelMask(CacheReader& reader) {
    MirelanFrameData& f = reader.frame;
    f.channelsMask = reader.readUInt32("1\n");
    if (f.channelsMask & kMaskBackupFrame)
        f.flags |= MirelanFrameData::kFlagBackupFrame;
    else
        f.flags &= static_cast<std::uint8_t>(~MirelanFrameData::kFlagBackupFrame);
}

void readGridTransform(CacheReader& reader) {
    reader.read(reader.frame.gridTm, 4, 12, "2\n");
}

void readGridBlock(CacheReader& reader) {
    MirelanFrameData& f = reader.frame;
    std::int32_t res[3];
    reader.read(res, 4, 3, "3\n");
    // The cell count must be one the frame may hold: no negative axis, and a product (taken in
    // 64 bits, axis by axis, kept from overflowing) within the cell limit, which the log names.
    const std::int64_t cells = cellsOfResolution(res);
    if (cells < 0) CacheReader::fail("3\n");
    const CellLimit limit = cellLimit();
    if (cells > limit.cells) {
        char message[160];
        cellLimitMessage(res, limit, message, sizeof(message));
        CacheReader::fail(message);
    }
    std::memcpy(f.resolution, res, sizeof(res));

    // A block read before (a second tag 3) is replaced, not leaked.
    releaseArray(f.comprData);
    f.comprDataSzInts = 0;

    std::int32_t words = reader.readInt32("4\n");
    f.comprDataSzInts = words;
    if (words < 0) CacheReader::fail("MirelanFrameData::ImportOsk bad comprDataSzInts!");
    if (reader.headerOnly) {
        reader.skip(static_cast<std::int64_t>(words) * 4, "");
        return;
    }
    // A block longer than the rest of the file is a file cut short: refused before allocating.
    reader.requireBytes(words, 4, "x41\n");
    std::int32_t* block = nullptr;
    if (!newArray(block, words)) CacheReader::fail("");
    f.comprData = block;
    reader.read(block, 4, words, "x41\n");
}

void readChannelRanges(CacheReader& reader, std::int64_t chunkSize) {
    MirelanFrameData& f = reader.frame;
    std::int32_t n = reader.readInt32("");
    if (n < 0 || n > (chunkSize - 4) / 12) CacheReader::fail("");
    for (std::int32_t i = 0; i < n; ++i) {
        std::uint32_t channel = reader.readUInt32("");
        float range[2];
        reader.read(range, 4, 2, "");
        if (channel < static_cast<std::uint32_t>(kGridChannelCount)) {
            f.rangeMin[channel] = range[0];
            f.rangeMax[channel] = range[1];
        }
    }
}

}  // namespace cachefile
}  // namespace osk
