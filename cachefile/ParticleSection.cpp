#include "cachefile/ParticleSection.h"

// The particle section of a cache file.
//
// oska2 files keep their groups in two chunks: the summary (1000: names, counts, channel masks,
// kinds and the box of all particles) and the data (1002: the same groups with every channel as
// stored, decoded only when first asked for). Plain files carry a particle block in the tag
// stream instead: tag 7 with raw channel values, tag 13 with channels coded by the
// one-dimensional codec, both expanded while the file is read.
//
// Every count and size is checked against the bytes that remain (or, inside a particle block,
// against its value block) before anything is allocated for it, in a way that leaves the read
// that fails, and so its message, as it would be without the check; a channel number outside 0
// to 31 and negative counts make the file broken. A stored channel of the data chunk whose bytes
// cannot give its group's count (PGroup::keepStoredChannel) is emptied as one that fails to
// decode, so a group cannot claim more particles than its positions hold. Groups are never moved
// once made: their locks live inside them.

#include <cstring>

#include "codec/EntropyCoder.h"
#include "foundations/Allocation.h"
#include "foundations/Limits.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "frame/OskFormat.h"
#include "frame/PGroup.h"
#include "particles/MTComputeParticlesBbox.h"

namespace osk {
namespace cachefile {

namespace {

using Group = MirelanFrameData::PGroup;
using namespace osk::format;

// The fewest bytes a group can take: a summary entry (empty name, count, mask, kind), a data
// group (empty name, kind, count, auxiliary value, channel count), a group of a particle block
// (empty name, count, 32 offsets, the end sub-tag).
constexpr std::int64_t kSummaryEntryBytes = 4 + 4 + 4 + 4;
constexpr std::int64_t kDataGroupBytes = 4 + 4 + 4 + 8 + 4;
constexpr std::int64_t kBlockGroupBytes = 4 + 4 + 32 * 4 + 4;

// Sets the number of groups to n. Groups that exist keep their place and what they hold, unless
// n is more than the array's block can take: they are then released before the block is
// replaced, since moving them would move their locks.
void setGroupCount(MirelanFrameData& frame, std::int32_t n) {
    auto& groups = frame.groups;
    if (n == groups.Count()) return;
    if (n > groups.Capacity()) groups.SetSize(0);
    if (!groups.SetSize(n, nullptr, true)) CacheReader::fail("");
}

// A count of entries read one after the other: not negative.
std::int32_t readCount(CacheReader& reader, const char* message) {
    const std::int32_t n = reader.readInt32(message);
    if (n < 0) CacheReader::fail(message);
    return n;
}

// The group count of a section, and that many groups, or as many as the bytes that remain can
// begin when each takes at least `minimumBytes`: a read that reaches a group beyond those has
// run out of bytes inside an earlier one. So a damaged count never makes more groups than the
// bytes justify, and the read fails where it would have, with that read's message.
std::int32_t readGroupCount(CacheReader& reader, std::int64_t minimumBytes, const char* message) {
    const std::int32_t g = readCount(reader, message);
    const std::int64_t room = reader.remaining() / minimumBytes + 1;
    setGroupCount(reader.frame, static_cast<std::int32_t>(g < room ? g : room));
    return g;
}

// Group i of a section whose groups readGroupCount made.
Group& groupAt(CacheReader& reader, std::int32_t i) {
    if (i >= reader.frame.groups.Count()) CacheReader::fail("");  // past the bytes, see above
    return reader.frame.groups[i];
}

// A particle count: not negative, and within what the library takes from a file, for the group
// and, added to `total`, for all groups of the section (which replace any before them).
std::int32_t readParticleCount(CacheReader& reader, std::int64_t& total, const char* message) {
    const std::int32_t n = reader.readInt32(message);
    if (n < 0 || static_cast<std::int64_t>(n) > kMaxParticles) CacheReader::fail(message);
    if (n > kMaxFrameParticles - total) CacheReader::fail(message);
    total += n;
    return n;
}

// What a group read again by a later block must not keep: an order of IDs that are read anew.
void forgetIdOrder(Group& group) {
    group.idOrder.SetSize(0);
    group.idOrder.ids = nullptr;
    group.idState.store(Group::kIdsUnknown);
}

// A group read again may have another count: a channel decoded for the old count no longer
// fits it and is released (a later read would run past its bytes).
void dropChannelsOfAnotherCount(Group& group) {
    for (int k = 0; k < Group::kChannelCount; ++k) {
        Group::ChannelRecord* record = group.record(k);
        if (!record || record->decoded.Count() == 0 ||
            record->decoded.Count() == group.decodedLength(k))
            continue;
        record->decoded.SetSize(0);
        record->ready.store(false);
    }
}

// ---- particle blocks (tags 7 and 13) ---------------------------------------------------------

using ValueBlock = iArray<std::int32_t, std::int64_t, 0>;

// Channel k of a particle block: n x q words from word `offset` of the value block, which has
// `words` words (tag 7), or one codec record there, within the value block (tag 13).
void placeBlockChannel(Group& group, int k, std::int32_t tag, const ValueBlock& values,
                       std::int64_t offset) {
    const char* message = "13\n";
    const std::int64_t words = values.Count();
    if (offset < 0 || offset > words) CacheReader::fail(message);
    const std::int64_t n = group.count;
    const int q = Group::wordsOf(k);
    const std::int64_t channelWords = n * q;
    const std::int32_t* at = values.Data() + offset;

    if (tag == kTagRawParticles) {
        if (channelWords > words - offset) CacheReader::fail(message);
        char* buffer = group.decodedBuffer(k);
        if (!buffer && channelWords > 0) CacheReader::fail("");
        if (channelWords > 0) std::memcpy(buffer, at, static_cast<std::size_t>(channelWords * 4));
        return;
    }

    // Tag 13: word j of particle p is value j x n + p of the record.
    if (!group.decodeCodecRecord(k, at, (words - offset) * 4, true)) CacheReader::fail(message);
}

// Sub-tag 2: S bytes of an entropy-coded stream of 2 x n values, the low and the high word of
// the first ID and then of each difference to the ID before. The stream must be able to give
// the 2n values (its table fits them, and its codes hold 2n values at the fewest bits a value
// takes) before the IDs are sized; decoding stops at the first value the stream cannot give.
// The order of unordered IDs is left to the first lookup (PGroup::buildIdOrder).
void readCodedIds(CacheReader& reader, Group& group) {
    const std::int32_t size = reader.readInt32("16\n");
    if (reader.headerOnly) {
        reader.skip(size, "x162\n");
        return;
    }
    reader.requireBytes(size, 1, "x161\n");
    iArray<char, std::int64_t, 0> bytes;
    if (!bytes.SetSize(size, nullptr, true)) CacheReader::fail("");
    reader.read(bytes.Data(), 1, size, "x161\n");

    forgetIdOrder(group);
    const std::int64_t n = group.count;
    EntropyCoder coder;
    if (n > 0) {
        const std::int64_t values = 2 * n;
        if (!coder.InitDecoder(bytes.Data(), size, values) ||
            coder.codesBitsLeft() / static_cast<std::uint64_t>(values) <
                static_cast<std::uint64_t>(coder.fewestBitsPerValue()))
            CacheReader::fail("");
    }
    auto* ids = reinterpret_cast<std::uint64_t*>(group.decodedBuffer(Group::kIdChannel));
    if (!ids && n > 0) CacheReader::fail("");
    std::uint64_t id = 0;  // the sums wrap as the file's 64-bit sums do
    if (n > 0 && coder.fewestBitsPerValue() == 0) {
        // A table of one symbol: every word is that symbol, so every difference is the same.
        const std::uint64_t word = static_cast<std::uint32_t>(coder.DecodeValue());
        const std::uint64_t difference = word << 32 | word;
        for (std::int64_t p = 0; p < n; ++p) ids[p] = id += difference;
        return;
    }
    for (std::int64_t p = 0; p < n; ++p) {
        const std::uint32_t low = static_cast<std::uint32_t>(coder.DecodeValue());
        const std::uint32_t high = static_cast<std::uint32_t>(coder.DecodeValue());
        if (coder.failed()) CacheReader::fail("");
        ids[p] = id += static_cast<std::uint64_t>(high) << 32 | low;
    }
}

void widenParticleBox(MirelanFrameData& frame, Group& group) {
    if (!frame.bboxJob) frame.bboxJob = new (std::nothrow) MTComputeParticlesBbox();
    auto* job = static_cast<MTComputeParticlesBbox*>(frame.bboxJob);
    if (!job) CacheReader::fail("");
    std::int64_t bad = 0;
    if (!job->widen(group, frame.particleBox, bad)) CacheReader::fail("");
    if (bad > 0)
        logMessage("#bad particles found in group %s, count:%d\n", group.name.text(),
                   static_cast<int>(bad));
}

}  // namespace

void readParticleSummary(CacheReader& reader, std::int64_t) {
    MirelanFrameData& frame = reader.frame;
    std::int64_t particles = 0;
    const std::int32_t g = readGroupCount(reader, kSummaryEntryBytes, "");
    for (std::int32_t i = 0; i < g; ++i) {
        Group& group = groupAt(reader, i);
        reader.readString(group.name, "");
        group.count = readParticleCount(reader, particles, "");
        dropChannelsOfAnotherCount(group);
        group.prtChannelsMask = reader.readUInt32("");
        group.kind = reader.readInt32("");
    }
    reader.read(frame.particleBox, 4, 6, "");
    reader.particleSummarySeen = true;
}

void readParticleData(CacheReader& reader, std::int64_t) {
    MirelanFrameData& frame = reader.frame;
    std::int64_t particles = 0;
    frame.groups.SetSize(0);
    const std::int32_t g = readGroupCount(reader, kDataGroupBytes, "");
    for (std::int32_t i = 0; i < g; ++i) {
        Group& group = groupAt(reader, i);
        group.owner = &frame;
        reader.readString(group.name, "");
        group.kind = reader.readInt32("");
        group.count = readParticleCount(reader, particles, "");
        reader.read(group.auxValue, 1, 8, "");
        group.prtChannelsMask = 0;
        const std::int32_t m = readCount(reader, "");
        for (std::int32_t e = 0; e < m; ++e) {
            const std::int32_t k = reader.readInt32("");
            if (k < 0 || k >= Group::kChannelCount) CacheReader::fail("");
            const std::int32_t method = reader.readInt32("");
            const std::int32_t size = reader.readInt32("");
            const char* message = "Failed to load compressed particle data!\n";
            reader.requireBytes(size, 1, message);
            Group::ChannelRecord* record = group.recordFor(k);
            if (!record) CacheReader::fail("");
            record->method = method;
            if (!record->compressed.SetSize(size, nullptr, true)) CacheReader::fail("");
            reader.read(record->compressed.Data(), 1, size, message);
            group.keepStoredChannel(k);
            if (group.hasParticleChannel(k)) group.prtChannelsMask |= 1u << k;
        }
    }
}

void readParticleBlock(CacheReader& reader, std::int32_t tag) {
    MirelanFrameData& frame = reader.frame;
    std::int64_t particles = 0;
    const bool loaded = !reader.headerOnly || !reader.particleSummarySeen;
    const char* valuesMessage = tag == kTagCodedParticles ? "13\n" : "x91\n";

    const std::int32_t w = reader.readInt32("9\n");
    reader.requireBytes(w, 4, valuesMessage);
    ValueBlock values;
    if (loaded) {
        if (!values.SetSize(w, nullptr, true)) CacheReader::fail("");
        reader.read(values.Data(), 4, w, valuesMessage);
    } else {
        reader.skip(static_cast<std::int64_t>(w) * 4, valuesMessage);
    }

    const std::int32_t g = readGroupCount(reader, kBlockGroupBytes, "11\n");
    for (std::int32_t i = 0; i < g; ++i) {
        Group& group = groupAt(reader, i);
        group.owner = &frame;
        reader.readString(group.name, "");
        group.count = readParticleCount(reader, particles, "12\n");
        dropChannelsOfAnotherCount(group);
        std::int32_t offsets[Group::kChannelCount];
        reader.read(offsets, 4, Group::kChannelCount, "13\n");
        if (loaded) {
            forgetIdOrder(group);
            for (int k = 0; k < Group::kChannelCount; ++k)
                if (offsets[k] != -1) placeBlockChannel(group, k, tag, values, offsets[k]);
        }
        if (!reader.particleSummarySeen) widenParticleBox(frame, group);

        for (;;) {
            const std::int32_t subTag = reader.readInt32("14\n");
            if (subTag == kSubTagEnd) break;
            switch (subTag) {
                case kSubTagKind:
                    group.kind = reader.readInt32("15\n");
                    break;
                case kSubTagCodedIds:
                    readCodedIds(reader, group);
                    break;
                case kSubTagAuxValue:
                    reader.read(group.auxValue, 1, 8, "18\n");
                    break;
                default:
                    CacheReader::fail("19\n");
            }
        }
    }
    reader.particleSummarySeen = true;
}

}  // namespace cachefile
}  // namespace osk
