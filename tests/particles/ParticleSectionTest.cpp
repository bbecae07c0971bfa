// The particle section of cache files, read from memory: the summary and data chunks of oska2
// files, the particle blocks of plain files, coded particle IDs, the bounding box of old
// blocks, and damaged sections.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

#include "GroupFixture.h"
#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "support/AllocationBudget.h"
#include "support/BitWriter.h"
#include "support/CacheFileBuilder.h"
#include "support/DebugCapture.h"

namespace {

using namespace osk::test;
using osk::cachefile::importOskFrame;
using osk::cachefile::MemorySource;

using Builder = CacheFileBuilder;

// The outcome of one import: the value importOskFrame returned, which in these tests is 0 for a
// file that was read and 4 for a broken one, and the text it logged.
struct Read {
    int result;
    std::string log;
};

// The capture is set up before the import and its text taken before it goes away, so the log holds
// just this read. Some callers pass a temporary as the bytes and look at the channels afterwards,
// so these have to be the frame's own and must not point into the source. The name p.osk comes
// back in the message for broken files.
Read readFrame(MirelanFrameData& frame, const std::string& bytes, bool headerOnly = false) {
    LogCapture log;
    MemorySource source(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    int result = importOskFrame(frame, source, "p.osk", headerOnly);
    return {result, log.text()};
}

// ---- oska2 files: chunks 1000 and 1002 ------------------------------------------------------

struct SummaryEntry {
    std::string name;
    // A set bit c in the mask says that the group has channel c: 0x401 stands for channels 0 and
    // 10.
    std::int32_t count, mask, kind;
};

// Builds the payload of chunk 1000: the number of groups, their entries and then the box, lowest
// corner first. The box has no count of its own, so a well-formed summary needs exactly six
// floats, even without any groups.
std::string summary(const std::vector<SummaryEntry>& entries, const std::vector<float>& box) {
    Builder b;
    b.i32(static_cast<std::int32_t>(entries.size()));
    for (const auto& e : entries) b.str(e.name).i32(e.count).i32(e.mask).i32(e.kind);
    for (float v : box) b.f32(v);
    return b.bytes();
}

struct ChannelEntry {
    std::int32_t channel, method;
    std::string bytes;
};

// Writes one group of chunk 1002. The kind comes before the count here, the other way round than
// in the summary, and the eight raw bytes after them are what the reader puts into auxValue.
std::string dataGroup(const std::string& name, std::int32_t kind, std::int32_t count,
                      const std::vector<ChannelEntry>& channels) {
    Builder b;
    b.str(name)
        .i32(kind)
        .i32(count)
        .raw("auxvalue")
        .i32(static_cast<std::int32_t>(channels.size()));
    // The size field is taken from the bytes themselves, so an entry built here agrees with its
    // data; a false size has to come from channelWithStatedSize.
    for (const auto& c : channels)
        b.i32(c.channel).i32(c.method).i32(static_cast<std::int32_t>(c.bytes.size())).raw(c.bytes);
    return b.bytes();
}

std::string dataChunk(const std::vector<std::string>& groups) {
    Builder b;
    b.i32(static_cast<std::int32_t>(groups.size()));
    for (const auto& g : groups) b.raw(g);
    return b.bytes();
}

// An oska2 file of the given version with these chunks after the summary (and its separator).
std::string oska2File(const std::string& summaryPayload, const std::string& dataPayload,
                      int version = 4) {
    // The plain part at the front holds nothing but the magic and its end tag. An empty data
    // payload leaves chunk 1002 out, so that the groups come from the summary alone.
    Builder f(version);
    f.magic().end();
    f.dataOffsetWord().chunk(1000, summaryPayload).separator();
    if (!dataPayload.empty()) f.chunk(1002, dataPayload);
    f.endChunks().trailer();
    return f.bytes();
}

// Runs the real encoder, so a test that decodes the result checks the reader against the writer's
// output. The decoded bytes must hold count times wordsOf(channel) words, as only their pointer is
// handed over.
std::string packed(int method, int channel, std::int32_t count, const std::string& decoded) {
    ByteArray out;
    CodecSettings settings;
    settings.bits = 32;  // raw floats: every bit kept
    EXPECT_TRUE(encodeParticleChannel(method, Group::wordsOf(channel), count, decoded.data(), out,
                                      settings));
    return std::string(out.Data(), static_cast<std::size_t>(out.Count()));
}

TEST(ParticleSection, DataChunkRebuildsTheSummarysGroups) {
    const std::vector<float> positions = {1, 2, 3, 4, 5, 6};
    const std::vector<std::int64_t> ids = {7, -2};
    const std::vector<float> sizes = {0.5f, 0.25f};
    // Summary and data chunk disagree about the kind of liquid (0 against 5) and about the
    // channels of both groups; the checks below expect what the data chunk says.
    const std::string file = oska2File(
        summary({{"liquid", 2, 0x401, 0}, {"foam", 9, 0x1, 0x30000}}, {-1, -2, -3, 4, 5, 6}),
        dataChunk({dataGroup("liquid", 5, 2,
                             {{0, 4, packed(4, 0, 2, bytesOf(positions))},
                              {10, 1, packed(1, 10, 2, bytesOf(ids))},
                              {2, 3, packed(3, 2, 2, bytesOf(sizes))},
                              {3, 1, ""}}),
                   dataGroup("foam", 0x30000, 1, {{2, 0, bytesOf(std::vector<float>{9.0f})}})}));
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, file).result, 0);
    ASSERT_EQ(frame.groups.Count(), 2);
    EXPECT_EQ(std::vector<float>(&frame.particleBox[0][0], &frame.particleBox[0][0] + 6),
              (std::vector<float>{-1, -2, -3, 4, 5, 6}));

    Group& liquid = frame.groups[0];
    EXPECT_STREQ(liquid.groupName(), "liquid");
    EXPECT_EQ(liquid.kind, 5);
    EXPECT_EQ(liquid.count, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(liquid.auxValue), 8), "auxvalue");
    EXPECT_EQ(liquid.owner, &frame);
    // Bits 0, 2 and 10 make 0x405, where the summary said 0x401: the mask follows the channels
    // that arrive with bytes. Channel 3 came with none, so it has no bit, though its record keeps
    // the method.
    EXPECT_EQ(liquid.prtChannelsMask, (1u << 0) | (1u << 10) | (1u << 2));  // S = 0: absent
    EXPECT_EQ(liquid.recordFor(3)->method, 1);
    EXPECT_EQ(liquid.recordFor(0)->decoded.Count(), 0);  // kept as stored until asked for

    // Through the host's view, every channel decodes to its bytes.
    ASSERT_EQ(frame.particleGroupCount(), 1);  // foam has no positions
    IMirelanPrtGroup* host = frame.particleGroupAt(0);
    ASSERT_EQ(host, &liquid);
    float p[3];
    ASSERT_EQ(host->particleValue(1, 0, p), 1);
    EXPECT_EQ(std::vector<float>(p, p + 3), (std::vector<float>{4, 5, 6}));
    float size;
    ASSERT_EQ(host->particleValue(1, 2, &size), 1);
    EXPECT_EQ(size, 0.25f);
    // The IDs 7, -2 do not ascend, so the lookup needs the order {1, 0} to find both.
    EXPECT_EQ(host->indexOfId(-2), 1);
    EXPECT_EQ(host->indexOfId(7), 0);

    Group& foam = frame.groups[1];
    EXPECT_EQ(frame.particleGroupNamed("foam"), &foam);
    // A group without positions counts no particles, whatever count it was stored with (1 here).
    // It can be found by name but is not listed, and its channel 2 keeps its bit.
    EXPECT_EQ(foam.particleCount(), 0);
    EXPECT_EQ(foam.prtChannelsMask, 1u << 2);
}

TEST(ParticleSection, HeaderOnlyKeepsWhatTheSummarySays) {
    // The group in the data chunk differs from the summary's in name, kind, count and channels, so
    // anything taken from chunk 1002 would show in the checks below.
    const std::string file =
        oska2File(summary({{"liquid", 2, 0x401, 7}}, {0, 0, 0, 1, 1, 1}),
                  dataChunk({dataGroup("other", 5, 3, {{0, 0, std::string(36, 'p')}})}));
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, file, true).result, 0);
    ASSERT_EQ(frame.groups.Count(), 1);
    Group& group = frame.groups[0];
    EXPECT_STREQ(group.groupName(), "liquid");
    EXPECT_EQ(group.count, 2);
    EXPECT_EQ(group.prtChannelsMask, 0x401u);
    EXPECT_EQ(group.kind, 7);
    EXPECT_EQ(group.owner, nullptr);
    // The mask has bit 0 set, but no stored bytes came with it, so hasParticleChannel answers 0:
    // in this mode the mask tells what the summary states, not what the frame can deliver.
    EXPECT_EQ(group.hasParticleChannel(0), 0);
}

TEST(ParticleSection, AnEmptySummaryStillGivesTheBox) {
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, oska2File(summary({}, {1, 2, 3, 4, 5, 6}), "")).result, 0);
    EXPECT_EQ(frame.groups.Count(), 0);
    EXPECT_EQ(frame.particleBox[1][2], 6.0f);
    EXPECT_EQ(frame.particleGroupCount(), 0);
}

// A count that the stored positions cannot hold is found while reading, without decoding: the
// group then has no positions and no particles for the host, as when its positions fail to
// decode, and a channel that can give the count stays.
TEST(ParticleSection, PositionsThatCannotHoldTheCountLeaveNoParticles) {
    const std::string twelveBytes = bytesOf(std::vector<float>{1, 2, 3});
    const std::int32_t huge = INT32_MAX;
    // Twelve bytes hold the position of one particle. A count of 2 needs 24, and 2^31 - 1 needs
    // about 25.8 GB, a size that does not fit in 32 bits. Deflate expands at most about 1032
    // times, so for zlib and bit planes the stored length is enough to rule such a count out. A
    // codec record carries its own number of values, 3 here where 2 particles need 6.
    struct Case {
        const char* what;
        std::int32_t count;
        ChannelEntry positions;
    } cases[] = {
        {"raw, 12 bytes for 2^31 - 1", huge, {0, 0, twelveBytes}},
        {"raw, 12 bytes for 2", 2, {0, 0, twelveBytes}},
        {"zlib, too short for 2^31 - 1", huge, {0, 1, zlibPacked(twelveBytes)}},
        {"bit planes, too short for 2^31 - 1", huge, {0, 4, zlibPacked(twelveBytes)}},
        {"codec record of 3 values for 2", 2, {0, 2, rawCodecRecord({1, 2, 3})}},
        {"codec record of 3 values, component-major, for 2", 2, {0, 3, rawCodecRecord({1, 2, 3})}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file =
            oska2File(summary({{"g", c.count, 1, 0}}, {0, 0, 0, 1, 1, 1}),
                      dataChunk({dataGroup("g", 0, c.count,
                                           {c.positions, {3, 0, std::string(4, '\0')}})}));
        MirelanFrameData frame;
        Read read = readFrame(frame, file);
        // The import as a whole still succeeds: dropping the positions costs a log line, not the
        // file.
        ASSERT_EQ(read.result, 0);
        EXPECT_NE(read.log.find("Error decompressing particle channel 0"), std::string::npos);
        Group& group = frame.groups[0];
        EXPECT_EQ(group.particleCount(), 0);
        EXPECT_EQ(group.hasParticleChannel(0), 0);
        // A capacity of 0, and not just a count of 0, shows that the stored bytes were given back.
        EXPECT_EQ(group.recordView(0).compressed.Capacity(), 0);
        EXPECT_EQ(frame.particleGroupCount(), 0);
        EXPECT_EQ(frame.particleGroupNamed("g"), &group);
        EXPECT_EQ(group.prtChannelsMask & 1u, 0u);
        // The age channel, 4 bytes for a count of 2 or more, cannot hold it either.
        EXPECT_EQ(group.hasParticleChannel(3), 0);
    }
    // The same entries for a count they hold are kept as stored.
    const std::string sound = oska2File(
        summary({{"g", 1, 1, 0}}, {0, 0, 0, 1, 1, 1}),
        dataChunk({dataGroup("g", 0, 1, {{0, 2, rawCodecRecord({1, 2, 3})}, {3, 0, "four"}})}));
    // For one particle the record's three values and the four letters of channel 3 fit exactly, so
    // neither channel is dropped.
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, sound).result, 0);
    EXPECT_EQ(frame.groups[0].particleCount(), 1);
    EXPECT_EQ(frame.groups[0].prtChannelsMask, (1u << 0) | (1u << 3));
    EXPECT_GT(frame.groups[0].recordView(0).compressed.Count(), 0);  // still stored
}

// ---- plain files: particle blocks -----------------------------------------------------------

struct BlockGroup {
    std::string name;
    std::int32_t count;
    std::map<int, std::int32_t> offsets;  // channel -> word offset; the others are -1
    std::string subRecords;               // without the end sub-tag
};

// All groups of a block share one array of 32-bit words, and a channel is given by a word offset
// alone. No length is written, so the reader has to work the extent out from the group's count
// (tag 7) or from the codec record at that place (tag 13).
std::string particleBlock(const std::vector<std::int32_t>& values,
                          const std::vector<BlockGroup>& groups) {
    Builder b;
    b.i32(static_cast<std::int32_t>(values.size())).words(values);
    b.i32(static_cast<std::int32_t>(groups.size()));
    for (const auto& g : groups) {
        b.str(g.name).i32(g.count);
        for (int k = 0; k < 32; ++k) {
            // An offset of -1 means that the channel is absent. Other negative offsets are an
            // error, as the damaged sections below show with -2.
            auto found = g.offsets.find(k);
            b.i32(found == g.offsets.end() ? -1 : found->second);
        }
        b.raw(g.subRecords).i32(0);
    }
    return b.bytes();
}

// The tag decides how the block's words are read: under 7 a channel is raw particle-major words,
// under 13 a codec record whose values lie component by component.
std::string plainFile(std::int32_t tag, const std::string& block) {
    Builder f;
    f.magic().tag(tag).raw(block).end();
    return f.bytes();
}

// Copies the bits and does not convert the numbers: 1.0f becomes 0x3F800000, not 1.
std::vector<std::int32_t> wordsOfFloats(const std::vector<float>& v) {
    std::vector<std::int32_t> w(v.size());
    std::memcpy(w.data(), v.data(), v.size() * 4);
    return w;
}

std::vector<std::int32_t> wordsOfBytes(const std::string& bytes) {
    // Fills up to a whole word with zero bytes. A record of nine floats has 7 + 36 = 43 bytes and
    // gets one more, for 11 words; the outer % 4 keeps a length that is already a multiple of 4
    // from getting four extra bytes.
    std::string padded = bytes + std::string((4 - bytes.size() % 4) % 4, '\0');
    std::vector<std::int32_t> w(padded.size() / 4);
    std::memcpy(w.data(), padded.data(), padded.size());
    return w;
}

TEST(ParticleSection, Tag13ReordersComponentMajorValues) {
    // A spare word first, so the channel starts at offset 1.
    std::vector<std::int32_t> values = {0};
    // The nine values are all x, then all y, then all z of three particles. Value 3 * c + i is
    // component c of particle i, so particle 0 becomes 1, 10, 100.
    for (std::int32_t w : wordsOfBytes(rawCodecRecord({1, 2, 3, 10, 20, 30, 100, 200, 300})))
        values.push_back(w);
    // A sub-record of tag 1 carries the group's kind and its eight auxValue bytes, for which the
    // block has no other place.
    const std::string subRecords = Builder().i32(1).i32(0x30000).i32(3).raw("12345678").bytes();
    MirelanFrameData frame;
    ASSERT_EQ(
        readFrame(frame, plainFile(13, particleBlock(values, {{"jet", 3, {{0, 1}}, subRecords}})))
            .result,
        0);
    ASSERT_EQ(frame.groups.Count(), 1);
    Group& group = frame.groups[0];
    EXPECT_EQ(decodedValues<float>(group, 0),
              (std::vector<float>{1, 10, 100, 2, 20, 200, 3, 30, 300}));
    EXPECT_EQ(group.kind, 0x30000);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(group.auxValue), 8), "12345678");
    EXPECT_EQ(group.owner, &frame);
    EXPECT_EQ(group.hasParticleChannel(2), 0);
    // The box of a block read before any summary comes from its positions.
    EXPECT_EQ(std::vector<float>(&frame.particleBox[0][0], &frame.particleBox[0][0] + 6),
              (std::vector<float>{1, 10, 100, 3, 30, 300}));
}

TEST(ParticleSection, Tag13ZonesThatLeaveAGapGiveZero) {
    // Two zones of one value each start at 0 and 2, so index 1 belongs to neither. It has to read
    // as zero and not as whatever the decode buffer held before.
    const std::string record =
        zonedRecord({0, 2}, {constantRecord(1, 1.5f), constantRecord(1, 2.5f)});
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, plainFile(13, particleBlock(wordsOfBytes(record),
                                                           {{"g", 1, {{0, 0}}, ""}})))
                  .result,
              0);
    EXPECT_EQ(decodedValues<float>(frame.groups[0], 0), (std::vector<float>{1.5f, 0.0f, 2.5f}));
}

TEST(ParticleSection, Tag7CopiesParticleMajorValues) {
    const std::vector<float> xyz = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Two spare words put the positions at words 2 to 10 and the three values of channel 12 at
    // words 11 to 13, hence the offsets 2 and 11 below.
    std::vector<std::int32_t> values = {0, 0};
    for (std::int32_t w : wordsOfFloats(xyz)) values.push_back(w);
    values.push_back(41);
    values.push_back(42);
    values.push_back(43);
    MirelanFrameData frame;
    ASSERT_EQ(
        readFrame(frame, plainFile(7, particleBlock(values, {{"a", 3, {{0, 2}, {12, 11}}, ""}})))
            .result,
        0);
    Group& group = frame.groups[0];
    EXPECT_EQ(decodedValues<float>(group, 0), xyz);
    EXPECT_EQ(decodedValues<std::int32_t>(group, 12), (std::vector<std::int32_t>{41, 42, 43}));
    EXPECT_EQ(group.particleCount(), 3);
    EXPECT_EQ(group.hasParticleChannel(1), 0);
}

// The box leaves out bad particles and says how many there were, once for the group.
TEST(ParticleSection, BadParticlesAreCountedNotBoxed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Of the five particles, 0 (1e6), 1 (a NaN) and 2 are bad. The sizes of particle 2's
    // coordinates add up to 100000, while particle 3, with 99999, is still good. The box is thus
    // made from particles 3 and 4: x from -1 to 99999, y from 0 to 2 and z from 0 to 3.
    const std::vector<float> xyz = {1e6f, 0,     0, 0, 0,  nan, -50000, -50000,
                                    0,    99999, 0, 0, -1, 2,   3};
    MirelanFrameData frame;
    DebugCapture debug;
    ASSERT_EQ(readFrame(frame, plainFile(7, particleBlock(wordsOfFloats(xyz),
                                                          {{"spray", 5, {{0, 0}}, ""}})))
                  .result,
              0);
    const auto messages = debug.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         "#bad particles found in group spray, count:3\n"),
              1);
    EXPECT_EQ(std::vector<float>(&frame.particleBox[0][0], &frame.particleBox[0][0] + 6),
              (std::vector<float>{-1, 0, 0, 99999, 2, 3}));
}

// ---- coded particle IDs ---------------------------------------------------------------------

// A direct-form stream: directBits, minValue, then every value - minValue in directBits bits,
// least significant bit first.
std::string directStream(const std::vector<std::int32_t>& values, int bits) {
    // Values are stored as distances from the smallest one, so none is negative. The list must not
    // be empty, and the largest distance has to fit in the given number of bits: 10, 0, 5, 0, -3,
    // -1 becomes 13, 3, 8, 3, 0, 2 above a minimum of -3.
    std::int32_t minimum = *std::min_element(values.begin(), values.end());
    osk::test::BitWriter w;
    w.put(static_cast<std::uint32_t>(bits), 8);
    w.put(static_cast<std::uint32_t>(minimum), 32);
    for (std::int32_t v : values)
        w.put(static_cast<std::uint64_t>(static_cast<std::int64_t>(v) - minimum), bits);
    std::string bytes(w.bytes.begin(), w.bytes.end());
    return bytes + std::string(4, '\0');
}

std::string codedIds(const std::vector<std::int64_t>& differences) {
    std::vector<std::int32_t> words;
    // Each 64-bit difference goes in as its low word and then its high word. For -3 these are
    // 0xFFFFFFFD and 0xFFFFFFFF, or -3 and -1 as signed words, which keeps the spread small enough
    // for 8 bits.
    for (std::int64_t d : differences) {
        words.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(d)));
        words.push_back(static_cast<std::int32_t>(static_cast<std::uint64_t>(d) >> 32));
    }
    std::string stream = directStream(words, 8);
    return Builder().i32(2).i32(static_cast<std::int32_t>(stream.size())).raw(stream).bytes();
}

TEST(ParticleSection, CodedIdsAreSummedAndOrdered) {
    struct Case {
        std::vector<std::int64_t> differences, ids;
        std::vector<int> order;
    };
    // Each ID is the sum of the differences up to it: 10, 5, -3 gives 10, 15, 12, whose ascending
    // order is particles 0, 2, 1. The first list ascends by itself and needs no order.
    const Case cases[] = {
        {{10, 1, 1, 5}, {10, 11, 12, 17}, {}},
        {{10, 5, -3}, {10, 15, 12}, {0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.differences));
        const std::int32_t n = static_cast<std::int32_t>(c.ids.size());
        std::vector<float> xyz(3 * static_cast<std::size_t>(n), 1.0f);
        MirelanFrameData frame;
        ASSERT_EQ(readFrame(frame, plainFile(13, particleBlock(
                                                     {}, {{"g", n, {}, codedIds(c.differences)}})))
                      .result,
                  0);
        Group& group = frame.groups[0];
        EXPECT_EQ(decodedValues<std::int64_t>(group, 10), c.ids);
        EXPECT_EQ(group.idOrder.Count(), 0);  // made by the first lookup, not by the reader
        EXPECT_EQ(group.indexOfId(c.ids.back()), n - 1);
        EXPECT_EQ(
            std::vector<int>(group.idOrder.Data(), group.idOrder.Data() + group.idOrder.Count()),
            c.order);
    }
}

TEST(ParticleSection, HeaderOnlySkipsBlocksAfterASummary) {
    std::string block = particleBlock({1, 2, 3}, {{"g", 1, {{0, 0}}, codedIds({4})}});
    // The block lies ahead of the summary in the file, yet in this mode neither its positions nor
    // its coded IDs reach the group that the summary made.
    Builder f(4);
    f.magic().tag(13).raw(block).end();
    f.dataOffsetWord().chunk(1000, summary({{"g", 1, 1, 0}}, {0, 0, 0, 0, 0, 0})).separator();
    f.endChunks().trailer();
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, f.bytes(), true).result, 0);
    EXPECT_EQ(frame.groups[0].hasParticleChannel(0), 0);
    EXPECT_EQ(frame.groups[0].hasParticleChannel(10), 0);

    // Coded IDs cut short are skipped, and the skip fails.
    std::string cutIds = particleBlock({}, {{"g", 1, {}, Builder().i32(2).i32(100).bytes()}});
    Builder g(4);
    // Dropping the block's last four bytes removes its zero end sub-tag, so the file stops right
    // after the stated length of 100 and there is nothing to step over.
    g.magic().tag(13).raw(cutIds.substr(0, cutIds.size() - 4));
    MirelanFrameData second;
    Read read = readFrame(second, g.bytes(), true);
    EXPECT_EQ(read.result, 4);
    EXPECT_NE(read.log.find("x162\n"), std::string::npos) << read.log;
}

// ---- damaged sections -----------------------------------------------------------------------

std::vector<std::int32_t> firstWords(const std::string& bytes, std::size_t n) {
    std::vector<std::int32_t> words = wordsOfBytes(bytes);
    words.resize(n);
    return words;
}

// A data group up to its channel count; one channel entry whose size field says `size` and whose
// bytes are missing.
std::string dataGroupHead(std::int32_t channels) {
    return Builder().str("g").i32(0).i32(1).raw("auxvalue").i32(channels).bytes();
}
std::string channelWithStatedSize(std::int32_t size) {
    return dataGroupHead(1) + Builder().i32(0).i32(0).i32(size).bytes();
}

TEST(ParticleSection, DamagedSectionsMakeTheFileBroken) {
    const std::vector<float> box(6, 0.0f);
    const std::string goodGroup = dataGroup("g", 0, 1, {{0, 0, std::string(12, 'p')}});
    // The word count is written as given, free to disagree with what follows. The end tag that
    // plainFile adds may then be taken for block data.
    auto block13 = [](std::int32_t w, const std::string& rest) {
        return plainFile(13, Builder().i32(w).raw(rest).bytes());
    };
    // Magic and tag (8 bytes), W, G, the name "g" (5), the count, the offsets at 25, the end
    // sub-tag at 153.
    const std::string oneGroupBlock = plainFile(13, particleBlock({}, {{"g", 1, {}, ""}}));
    struct Case {
        const char* what;
        std::string file;
        const char* message;  // logged before the broken-file message ("" for none)
    };
    // The limits these cases cross: channel numbers run from 0 to 31. In a block of three words an
    // offset of 4 is past the end, and positions at offset 1 would need a fourth word. One
    // particle's positions are three values, so coded records of 4 and of 2 both fail. The IDs of
    // 50 particles need 100 words, while six bytes hold the five of the header and one value. The
    // cuts at 100 and 155 leave 18 whole offsets and half of a sub-tag.
    const Case cases[] = {
        {"summary count negative", oska2File(Builder().i32(-1).bytes(), ""), ""},
        {"summary count beyond the file",
         oska2File(Builder().i32(1000).raw(std::string(40, '\0')).bytes(), ""), ""},
        {"summary particle count negative", oska2File(summary({{"g", -5, 1, 0}}, box), ""), ""},
        {"data group count beyond the file",
         oska2File(summary({}, box), Builder().i32(1 << 30).bytes()), ""},
        {"data channel count negative", oska2File(summary({}, box), dataChunk({dataGroupHead(-1)})),
         ""},
        {"data channel number 32",
         oska2File(summary({}, box), dataChunk({dataGroup("g", 0, 1, {{32, 0, "abcd"}})})), ""},
        {"data channel number -1",
         oska2File(summary({}, box), dataChunk({dataGroup("g", 0, 1, {{-1, 0, "abcd"}})})), ""},
        {"data channel size beyond the file",
         oska2File(summary({}, box), dataChunk({channelWithStatedSize(1 << 30)})),
         "Failed to load compressed particle data!\n"},
        {"data channel size negative",
         oska2File(summary({}, box), dataChunk({channelWithStatedSize(-4)})),
         "Failed to load compressed particle data!\n"},
        {"value block negative", block13(-1, ""), "13\n"},
        {"value block beyond the file", block13(1 << 29, std::string(64, '\0')), "13\n"},
        {"value block of tag 7 beyond the file", plainFile(7, Builder().i32(100).bytes()), "x91\n"},
        // A group count beyond the bytes fails where the file ends, with that read's message:
        // here the first group's count (the end tag gave it an empty name), its offsets, a
        // sub-tag.
        {"block group count beyond the file", block13(0, Builder().i32(5).bytes()), "12\n"},
        {"block cut inside the channel offsets", oneGroupBlock.substr(0, 100), "13\n"},
        {"block cut inside a sub-tag", oneGroupBlock.substr(0, 155), "14\n"},
        {"block particle count negative", plainFile(13, particleBlock({}, {{"g", -1, {}, ""}})),
         "12\n"},
        {"offset past the value block",
         plainFile(7, particleBlock({1, 2, 3}, {{"g", 1, {{2, 4}}, ""}})), "13\n"},
        {"negative offset", plainFile(7, particleBlock({1, 2, 3}, {{"g", 1, {{2, -2}}, ""}})),
         "13\n"},
        {"raw channel reaching past the value block",
         plainFile(7, particleBlock({1, 2, 3}, {{"g", 1, {{0, 1}}, ""}})), "13\n"},
        {"coded channel of more values than the group",
         plainFile(13, particleBlock(wordsOfBytes(rawCodecRecord({1, 2, 3, 4})),
                                     {{"g", 1, {{0, 0}}, ""}})),
         "13\n"},
        {"coded channel of fewer values than the group",
         plainFile(13,
                   particleBlock(wordsOfBytes(rawCodecRecord({1, 2})), {{"g", 1, {{0, 0}}, ""}})),
         "13\n"},
        {"coded channel record cut by the value block",
         plainFile(
             13, particleBlock(firstWords(rawCodecRecord({1, 2, 3}), 3), {{"g", 1, {{0, 0}}, ""}})),
         "13\n"},
        {"unknown sub-tag",
         plainFile(13, particleBlock({}, {{"g", 0, {}, Builder().i32(4).bytes()}})), "19\n"},
        {"coded IDs beyond the file",
         plainFile(13, particleBlock({}, {{"g", 1, {}, Builder().i32(2).i32(1 << 30).bytes()}})),
         "x161\n"},
        {"coded IDs that end early",
         plainFile(
             13,
             particleBlock(
                 {},
                 {{"g",
                   50,
                   {},
                   Builder().i32(2).i32(6).raw(directStream({1, 2}, 8).substr(0, 6)).bytes()}})),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MirelanFrameData frame;
        Read read = readFrame(frame, c.file);
        EXPECT_EQ(read.result, 4);
        // The whole log is compared, so any further line fails the case as well.
        const std::string expected =
            std::string(c.message) +
            "MirelanFrameData::ImportOsk broken or bad memory allocation. File is: p.osk\n";
        EXPECT_EQ(read.log, expected);
    }
}

// Counts far beyond what the bytes hold are refused (or served) without allocating in proportion
// to the count: a channel record of garbage for 2^28 particles, coded IDs for 2^28 particles
// whose stream ends after two values, both also in header-only mode (osk info), and unordered
// IDs of a group without positions, whose order waits for a lookup (a stream of one symbol gives
// every ID the same difference, -1, from a few bytes).
TEST(ParticleSection, CountsBeyondTheBytesAreNotAllocatedFor) {
    // For 2^28 particles the positions would take 3 GiB and the IDs 2 GiB, against a budget of 64
    // MiB for each read.
    const std::int32_t many = 1 << 28;
    const std::string garbageChannel =
        plainFile(13, particleBlock({0x12345678}, {{"g", many, {{0, 0}}, ""}}));
    const std::string shortIds = plainFile(
        13, particleBlock({}, {{"g", many, {}, Builder().i32(2).i32(9).raw(directStream({1, 2}, 8)).bytes()}}));
    struct Case {
        const char* what;
        std::string file;
        bool headerOnly;
        int result;
        const char* message;  // of a broken file
    };
    // These files have no summary. Header-only mode still examines the channel record and fails on
    // it, but it steps over coded IDs, so the short stream goes unnoticed there.
    const Case cases[] = {
        {"channel of garbage", garbageChannel, false, 4, "13\n"},
        {"channel of garbage, header only", garbageChannel, true, 4, "13\n"},
        {"IDs that end early", shortIds, false, 4, ""},
        {"IDs that end early, header only (skipped)", shortIds, true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MirelanFrameData frame;
        AllocationBudget budget(64 << 20);
        Read read = readFrame(frame, c.file, c.headerOnly);
        EXPECT_TRUE(budget.kept()) << budget.bytes();
        EXPECT_EQ(read.result, c.result);
        if (c.result == 4) {
            EXPECT_EQ(read.log, std::string(c.message) +
                                    "MirelanFrameData::ImportOsk broken or bad memory allocation. "
                                    "File is: p.osk\n");
        }
    }

    const std::int32_t n = 1 << 20;
    osk::test::BitWriter oneSymbol;  // symbol 0 + minValue -1: every word 0xFFFFFFFF
    oneSymbol.put(0, 8).put(1, 32).put(0xFFFFFFFFu, 32).put(1, 6).put(0, 6).put(1, 1).put(1, 1);
    const std::string stream(oneSymbol.bytes.begin(), oneSymbol.bytes.end());
    const std::string descending = plainFile(
        13, particleBlock({}, {{"g", n, {}, Builder().i32(2).i32(11).raw(stream).bytes()}}));
    MirelanFrameData frame;
    {
        // The budget is 8 MiB for 2^20 IDs of 8 bytes plus 4 MiB. It ends with this block, before
        // the lookups below allocate the order.
        AllocationBudget budget(std::int64_t(n) * 8 + (4 << 20));  // the IDs and a little
        ASSERT_EQ(readFrame(frame, descending).result, 0);
        EXPECT_TRUE(budget.kept()) << budget.bytes();
    }
    Group& group = frame.groups[0];
    EXPECT_EQ(group.idOrder.Count(), 0);
    // The IDs run -1, -2, -3 and so on, so ID -5 is particle 4 and ID -n the last particle. As
    // they descend, the lookup has to build an order of all n entries.
    EXPECT_EQ(group.indexOfId(-5), 4);
    EXPECT_EQ(group.indexOfId(-n), n - 1);
    EXPECT_EQ(group.idOrder.Count(), n);
}

// A summary of 100000 groups of 16 bytes each (1.6 MB) once made groups of 7.3 KB each: 734 MB.
TEST(ParticleSection, ManyEmptyGroupsTakeLittleMemory) {
    const std::int32_t groups = 100000;
    Builder entries;
    entries.i32(groups);
    for (std::int32_t i = 0; i < groups; ++i) entries.str("").i32(0).i32(0).i32(0);
    for (int k = 0; k < 6; ++k) entries.f32(0);
    const std::string file = oska2File(entries.bytes(), "");
    for (bool headerOnly : {false, true}) {
        SCOPED_TRACE(headerOnly);
        MirelanFrameData frame;
        // Spread over 100000 groups, 64 MiB allows about 671 bytes for each.
        AllocationBudget budget(64 << 20);
        ASSERT_EQ(readFrame(frame, file, headerOnly).result, 0);
        EXPECT_TRUE(budget.kept()) << budget.bytes();
        EXPECT_EQ(frame.groups.Count(), groups);
        EXPECT_EQ(frame.particleGroupCount(), 0);
    }
}

// A particle block after a summary reuses the summary's groups in place: what the block does not
// say (here the kind) stays.
TEST(ParticleSection, ABlockAfterASummaryKeepsItsGroups) {
    std::vector<std::int32_t> values = wordsOfFloats({1, 2, 3});
    // The block precedes the summary in the file but is applied after it: the one group left has
    // the block's name x and the summary's kind 5. The summary's second group goes, as the block
    // has just one.
    Builder f(4);
    f.magic().tag(7).raw(particleBlock(values, {{"x", 1, {{0, 0}}, ""}})).end();
    f.dataOffsetWord();
    f.chunk(1000, summary({{"a", 1, 1, 5}, {"b", 2, 1, 6}}, std::vector<float>(6, 0.0f)));
    f.separator().endChunks().trailer();
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, f.bytes()).result, 0);
    ASSERT_EQ(frame.groups.Count(), 1);
    EXPECT_STREQ(frame.groups[0].groupName(), "x");
    EXPECT_EQ(frame.groups[0].kind, 5);
    EXPECT_EQ(frame.groups[0].particleCount(), 1);
}

}  // namespace
