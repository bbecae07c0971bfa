// Whole files from the writer: the exact bytes of the layout, the round trip through the reader
// for every kind of grid record and particle channel, and the failures that give 10.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "cachefile/CodecRecord.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "platform/Platform.h"
#include "support/CacheFileBuilder.h"
#include "support/TempDir.h"
#include "writer/LogFile.h"

using osk::test::CacheFileBuilder;
using osk::test::channelRecord;
using osk::test::constantRecord;
using osk::test::joinRecords;
using osk::test::LogFile;
using osk::test::packedColourPayload;
using osk::test::rawRecord;
using osk::test::readFile;
using osk::test::TempDir;
using osk::test::zlibStream;
using osk::test::zonedRecord;
using Group = MirelanFrameData::PGroup;

namespace {

// Keeps zero bytes, because the length is given, and makes later comparisons bit for bit: 0.0f and
// -0.0f, equal as floats, differ here.
std::string bytesOf(const void* p, std::size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

// Frees the old block before taking the new one, so comprData must be null or come from new[]. The
// size is kept in 32-bit words while memcpy counts bytes, hence the factor 4; the spare word
// allocated at the end is not counted. The channel mask is not touched, so a caller that needs it
// sets it separately.
void setRecords(MirelanFrameData& f, const std::vector<std::int32_t>& block) {
    delete[] f.comprData;
    f.comprData = new std::int32_t[block.size() + 1];
    std::memcpy(f.comprData, block.data(), block.size() * 4);
    f.comprDataSzInts = static_cast<std::int32_t>(block.size());
}

// Puts bytes in place as an already packed record. Nothing checks that they suit the method, which
// lets a test store two letters under method 7. The decoded form stays as it was.
void store(Group& g, int k, int method, const std::string& bytes) {
    g.recordFor(k)->method = method;
    g.recordFor(k)->compressed.SetSize(static_cast<std::int64_t>(bytes.size()), nullptr, true);
    std::memcpy(g.recordFor(k)->compressed.Data(), bytes.data(), bytes.size());
}

// Fills only the decoded form and leaves method and packed bytes alone, so the writer has to pack
// the channel itself.
void storeDecoded(Group& g, int k, const std::string& bytes) {
    g.recordFor(k)->decoded.SetSize(static_cast<std::int64_t>(bytes.size()), nullptr, true);
    std::memcpy(g.recordFor(k)->decoded.Data(), bytes.data(), bytes.size());
}

// A header with every field distinct from the values a reset gives.
void fillHeader(MirelanFrameData& f) {
    // Two by two by one gives 4 cells, the count that the grid records in these tests are built
    // for.
    f.resolution[0] = 2;
    f.resolution[1] = 2;
    f.resolution[2] = 1;
    f.frameNumber = 7;
    f.stepTime = 0.5f;
    f.auxFloat = 0.25f;
    // Each matrix gets its own range of values, so one written in the place of another shows.
    // auxTm[1][0] becomes -0.0f, which only a byte comparison tells from the 0.0f in auxTm[0][0].
    for (int i = 0; i < 12; ++i) {
        f.gridTm[i] = 0.5f * static_cast<float>(i + 1);
        f.auxTm[0][i] = static_cast<float>(i);
        f.auxTm[1][i] = -static_cast<float>(i);
        f.auxTm[2][i] = 100.0f + static_cast<float>(i);
    }
    // The cast keeps the low 8 bits: byte 19 is 248, byte 20 is 261 - 256 = 5. As 13 is odd, the
    // pattern repeats only after 256 bytes, so a slice taken from a slightly wrong offset does not
    // match.
    for (int i = 0; i < MirelanFrameData::kFrameInfoBytes; ++i)
        f.frameInfo[i] = static_cast<std::uint8_t>(i * 13 + 1);
    f.comment = "hello";
}

std::string frameInfoOf(const MirelanFrameData& f) {
    return bytesOf(f.frameInfo, MirelanFrameData::kFrameInfoBytes);
}

// The tag stream the writer puts before the chunk area.
CacheFileBuilder tagStream(const MirelanFrameData& f, std::uint32_t mask,
                           const std::vector<std::int32_t>& block) {
    // The mask comes in as a parameter and is not read from the frame: the file carries the mask
    // handed to the writer, which may differ from f.channelsMask.
    CacheFileBuilder b(4);
    b.magic().mask(mask).transform(std::vector<float>(f.gridTm, f.gridTm + 12));
    b.grid(f.resolution[0], f.resolution[1], f.resolution[2], block);
    b.frameNumber(f.frameNumber).stepTime(f.stepTime);
    // Tags 9, 10 and 11 carry slices of frameInfo (4 bytes at 348, 16 at 8 and 8 at 384), and the
    // whole block follows after them. Those bytes therefore stand in the file twice and must
    // agree.
    b.tag(9).raw(bytesOf(f.frameInfo + 348, 4)).f32(f.auxFloat);
    b.tag(10).raw(bytesOf(f.frameInfo + 8, 16));
    b.tag(11);
    for (const auto& tm : f.auxTm)
        for (float v : tm) b.f32(v);
    b.raw(bytesOf(f.frameInfo + 384, 8));
    b.frameInfo(frameInfoOf(f)).end();
    return b;
}

// Takes the corners from the frame itself, so components a test leaves alone are expected with
// whatever values the frame gave them.
std::string box(const MirelanFrameData& f) {
    CacheFileBuilder b;
    for (const auto& corner : f.particleBox)
        for (float v : corner) b.f32(v);
    return b.bytes();
}

// Uses EXPECT because a gtest ASSERT can only return from a void function. The frame is therefore
// handed back even when the import gave another result than expected.
std::unique_ptr<MirelanFrameData> readBack(const std::string& path, int expectedResult = 0) {
    std::unique_ptr<MirelanFrameData> f(new MirelanFrameData);
    EXPECT_EQ(f->ImportOsk(path.c_str(), true, false), expectedResult);
    return f;
}

}  // namespace

TEST(WriterFile, WritesTheLayoutByteForByte) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    std::vector<std::int32_t> block = channelRecord(2, constantRecord(4, 1.5f));
    setRecords(f, block);
    // Presence is told by the frame's own mask, not by the 0x10 handed to the writer: channel 2
    // gets its range listed although bit 2 is not in 0x10.
    f.channelsMask = 1u << 2;
    f.rangeMin[2] = 0.0f;  // present, range known: listed
    f.rangeMax[2] = 1.0f;
    f.rangeMin[3] = 0.0f;  // the speed is listed although no channel 3 is present
    f.rangeMax[3] = 2.0f;
    f.rangeMin[5] = 1.0f;  // a range of a channel not present: left out
    f.rangeMax[5] = 2.0f;
    f.particleBox[0][0] = -1.0f;
    f.particleBox[1][2] = 4.0f;
    ASSERT_TRUE(f.groups.SetSize(2));
    Group& foam = f.groups[0];
    foam.owner = &f;
    foam.name = "foam";
    foam.kind = Group::kKindGridVelocity;  // its velocity bit comes from the mask given (0x10)
    foam.count = 2;
    for (int i = 0; i < 8; ++i) foam.auxValue[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Two particles of three floats each: 2 * 3 * 4 = 24 bytes, the size expected in front of them
    // in chunk 1002.
    std::string positions = CacheFileBuilder().f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).bytes();
    store(foam, 0, 0, positions);
    store(foam, 3, 7, "ab");  // a method the reader cannot decode is still written as it is
    // A group without particles is not skipped: it takes its place in the summary and in the
    // particle chunk, with zero counts and no records.
    Group& empty = f.groups[1];
    empty.name = "";
    empty.count = 0;

    std::string path = dir.file("frame.osk");
    ASSERT_EQ(writeCacheFile(f, path.c_str(), 0x10), 0);

    CacheFileBuilder expected = tagStream(f, 0x10, block);
    expected.dataOffsetWord();
    // The summary has the number of groups, then name, particle count, channel mask and kind for
    // each, and the box at the end. Bits 0 and 3 of foam's mask come from its stored records; bit
    // 1 has no record behind it and is there because the group takes its velocity from the grid.
    expected.chunk(1000, CacheFileBuilder()
                             .i32(2)
                             .str("foam")
                             .i32(2)
                             .i32((1 << 0) | (1 << 1) | (1 << 3))
                             .i32(0x30000)
                             .str("")
                             .i32(0)
                             .i32(0)
                             .i32(0)
                             .raw(box(f))
                             .bytes());
    // The separator comes once, after the summary; the chunks behind it follow one another
    // directly.
    expected.separator();
    expected.chunk(1001, CacheFileBuilder().str("hello").bytes());
    // Here a group gives name, kind, particle count, its eight auxiliary bytes and its number of
    // records, then channel, method, byte size and bytes for each record. Foam counts 2 records
    // although its summary mask has three bits, since the grid velocity stores nothing here.
    expected.chunk(1002, CacheFileBuilder()
                             .i32(2)
                             .str("foam")
                             .i32(0x30000)
                             .i32(2)
                             .raw(bytesOf(foam.auxValue, 8))
                             .i32(2)
                             .i32(0)
                             .i32(0)
                             .i32(24)
                             .raw(positions)
                             .i32(3)
                             .i32(7)
                             .i32(2)
                             .raw("ab")
                             .str("")
                             .i32(0)
                             .i32(0)
                             .raw(std::string(8, '\0'))
                             .i32(0)
                             .bytes());
    // A count of 2, then channel, minimum and maximum for each entry. Channel 5 is missing
    // although its range is set, because its bit is not in the frame's mask.
    expected.chunk(1003,
                   CacheFileBuilder().i32(2).i32(2).f32(0).f32(1).i32(3).f32(0).f32(2).bytes());
    expected.endChunks().trailer();
    EXPECT_EQ(readFile(path), expected.bytes());
}

TEST(WriterFile, AFrameWithoutGroupsOrChannelsWritesOnlyTheSummaryAndComment) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    f.comment = "";
    std::string path = dir.file("empty.osk");
    ASSERT_EQ(writeCacheFile(f, path.c_str(), 0), 0);

    CacheFileBuilder expected = tagStream(f, 0, {});
    expected.dataOffsetWord();
    // Without groups the summary still holds a zero count and the box, and the comment chunk is
    // written even for an empty text. Chunks 1002 and 1003 are left out altogether, not written
    // empty.
    expected.chunk(1000, CacheFileBuilder().i32(0).raw(box(f)).bytes()).separator();
    expected.chunk(1001, CacheFileBuilder().str("").bytes());
    expected.endChunks().trailer();
    EXPECT_EQ(readFile(path), expected.bytes());
}

TEST(WriterFile, EveryKindOfGridRecordReadsBackFieldForField) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    // Four cells of four bytes. The length 16 has to be given, as the first byte is zero and a
    // plain C string would end there.
    const std::string cells("\x00\x80\xFF\x00\x10\x20\x30\x00\x01\x02\x03\x00\xFF\xFF\xFF\x00", 16);
    // A coded record from the encoder: four values on 2^16 steps, one differencing pass.
    const float smoke[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    const std::int32_t dims[3] = {2, 2, 1};
    ByteArray coded;
    ASSERT_TRUE(encodeCodecRecord<3>(smoke, dims, CodecSettings{16, 0.0f, 1}, coded));
    // Makes sure the encoder chose the coded form; with another method the read back below would
    // pass without testing it.
    ASSERT_EQ(static_cast<unsigned char>(coded[2]), 2u);  // method 2, coded
    // The records stand in the order 1, 4, 2, 10, 18, so the reader cannot rely on rising channel
    // numbers. The zoned record starts its zones at cells 0 and 2, so the constant 9 fills cells 2
    // and 3.
    std::vector<std::int32_t> block = joinRecords({
        channelRecord(1, rawRecord({0.0f, 1.0f, 2.0f, 3.0f})),
        channelRecord(4, std::string(coded.Data(), static_cast<std::size_t>(coded.Count()))),
        channelRecord(2, constantRecord(4, 0.5f)),
        channelRecord(10, zonedRecord({0, 2}, {rawRecord({1, 2}), constantRecord(2, 9.0f)})),
        channelRecord(18, packedColourPayload(cells)),
    });
    setRecords(f, block);
    // Bit 31 has no record in the block; it is set to show that the mask comes back exactly as
    // given, the top bit included.
    f.channelsMask = (1u << 1) | (1u << 2) | (1u << 4) | (1u << 10) | (1u << 18) | (1u << 31);
    f.rangeMin[1] = 0.0f;
    f.rangeMax[1] = 3.0f;
    // Channel 7 has no bit in the mask and no record of its own. It is read out of the packed
    // colour record of channel 18, and its range is still listed.
    f.rangeMin[7] = 0.25f;
    f.rangeMax[7] = 0.75f;
    f.rangeMin[10] = NAN;  // a range that compares false is no range
    f.rangeMax[10] = 1.0f;

    std::string path = dir.file("all.osk");
    ASSERT_EQ(writeCacheFile(f, path.c_str(), static_cast<int>(f.channelsMask)), 0);
    std::unique_ptr<MirelanFrameData> r = readBack(path);

    EXPECT_EQ(r->channelsMask, f.channelsMask);
    EXPECT_EQ(r->flags & MirelanFrameData::kFlagBackupFrame, MirelanFrameData::kFlagBackupFrame);
    EXPECT_EQ(std::vector<int>(r->resolution, r->resolution + 3), std::vector<int>({2, 2, 1}));
    EXPECT_EQ(r->frameNumber, 7);
    EXPECT_EQ(r->stepTime, 0.5f);
    EXPECT_EQ(r->auxFloat, 0.25f);
    EXPECT_EQ(bytesOf(r->gridTm, 48), bytesOf(f.gridTm, 48));
    EXPECT_EQ(bytesOf(r->auxTm, sizeof r->auxTm), bytesOf(f.auxTm, sizeof f.auxTm));
    EXPECT_EQ(frameInfoOf(*r), frameInfoOf(f));
    EXPECT_EQ(std::string(r->comment.text()), "hello");
    ASSERT_EQ(r->comprDataSzInts, f.comprDataSzInts);
    EXPECT_EQ(bytesOf(r->comprData, block.size() * 4), bytesOf(block.data(), block.size() * 4));
    // Channels without a listed range must keep the reversed pair FLT_MAX and -FLT_MAX, which no
    // value fits. That includes channel 10, whose minimum was NaN.
    for (int k = 0; k < 32; ++k) {
        bool listed = k == 1 || k == 7;
        EXPECT_EQ(r->rangeMin[k], listed ? f.rangeMin[k] : FLT_MAX) << k;
        EXPECT_EQ(r->rangeMax[k], listed ? f.rangeMax[k] : -FLT_MAX) << k;
    }
    // The first cell is 00 80 FF 00 and red must come out as 1, so red is the third byte of a
    // cell: FF / 255 = 1.
    const float* red = r->channelData(7);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red[0], 1.0f);
    ASSERT_NE(r->channelData(10), nullptr);
    EXPECT_EQ(r->channelData(10)[3], 9.0f);
    const float* velocity = r->channelData(4);
    ASSERT_NE(velocity, nullptr);
    // The values span 0 to 1 over 2^16 steps, so one step, 1/65536, is the largest error allowed.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(velocity[i], smoke[i], 1.0 / 65536) << i;

    EXPECT_EQ(r->groups.Count(), 0);
}

TEST(WriterFile, EveryParticleMethodReadsBackAndDecodesToTheSameValues) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    ASSERT_TRUE(f.groups.SetSize(1));
    Group& g = f.groups[0];
    g.owner = &f;
    g.name = "splash";
    g.kind = 2;
    // One particle more than fits a 32-bit word, so the bit planes of method 4 need a second word
    // that is almost empty.
    g.count = 33;
    std::vector<float> pos(99), size(33), age(33);
    std::vector<std::int64_t> ids(33);
    for (int i = 0; i < 33; ++i) {
        pos[3 * i] = static_cast<float>(i);
        pos[3 * i + 1] = -0.5f * static_cast<float>(i);
        pos[3 * i + 2] = 1e-3f * static_cast<float>(i * i);
        size[i] = 0.1f + static_cast<float>(i);
        age[i] = 2.0f * static_cast<float>(i);
        // The shift puts bits in the upper half of each id after the first: particle 1 gives 2^33
        // - 5, with upper word 1 and lower word 0xFFFFFFFB. Losing or swapping a half would show.
        ids[i] = (static_cast<std::int64_t>(i) << 33) - 5 * i;
    }
    const char* posBytes = reinterpret_cast<const char*>(pos.data());
    CodecSettings raw{20, 0.0f, 0};
    // The table uses each method from 0 to 4 once. The pointers lead into the vectors above, which
    // must stay alive and unchanged until the last comparison.
    struct Stored {
        int channel, method;
        const char* decoded;
    } stored[] = {{0, 2, posBytes},
                  {1, 3, posBytes},
                  {2, 0, reinterpret_cast<const char*>(size.data())},
                  {3, 1, reinterpret_cast<const char*>(age.data())},
                  {10, 4, reinterpret_cast<const char*>(ids.data())}};
    for (const Stored& s : stored) {
        ByteArray packed;
        ASSERT_TRUE(encodeParticleChannel(s.method, Group::wordsOf(s.channel), g.count, s.decoded,
                                          packed, raw));
        store(g, s.channel, s.method, std::string(packed.Data(), packed.Count()));
    }
    // Held decoded only (as an old file leaves it): written packed, nothing lost.
    std::vector<std::int32_t> counters(33);
    // Read as floats these words are -0 and tiny negative denormals, so they survive only if
    // packing treats them as plain bits and not as numbers.
    for (int i = 0; i < 33; ++i) counters[i] = INT32_MIN + 3 * i;
    storeDecoded(g, 12, bytesOf(counters.data(), 33 * 4));

    std::string path = dir.file("particles.osk");
    ASSERT_EQ(writeCacheFile(f, path.c_str(), 0), 0);
    std::unique_ptr<MirelanFrameData> r = readBack(path);
    ASSERT_EQ(r->groups.Count(), 1);
    Group& h = r->groups[0];
    EXPECT_EQ(std::string(h.name.text()), "splash");
    EXPECT_EQ(h.kind, 2);
    EXPECT_EQ(h.count, 33);
    EXPECT_EQ(bytesOf(h.auxValue, 8), bytesOf(g.auxValue, 8));
    // Channels that were already packed must come back with the same method and the same bytes:
    // the writer copies them and does not pack them again.
    for (const Stored& s : stored) {
        EXPECT_EQ(h.recordFor(s.channel)->method, s.method);
        EXPECT_EQ(std::string(h.recordFor(s.channel)->compressed.Data(),
                              h.recordFor(s.channel)->compressed.Count()),
                  std::string(g.recordFor(s.channel)->compressed.Data(),
                              g.recordFor(s.channel)->compressed.Count()))
            << "channel " << s.channel;
    }
    // Channel 12 had no packed form, so the writer chose method 1, a zlib stream, and the channel
    // counts in the mask like the others.
    EXPECT_EQ(h.recordFor(12)->method, 1);
    std::uint32_t expectedMask =
        (1u << 0) | (1u << 1) | (1u << 2) | (1u << 3) | (1u << 10) | (1u << 12);
    EXPECT_EQ(h.prtChannelsMask, expectedMask);

    // Every channel decodes to exactly the values it was made from.
    for (const Stored& s : stored) {
        ASSERT_TRUE(h.decompressChannel(s.channel, true)) << s.channel;
        std::int64_t n = 33 * Group::wordsOf(s.channel) * 4;
        // The size is asserted first because the next line reads n bytes from both sides. A
        // position channel has 33 * 3 * 4 = 396.
        ASSERT_EQ(h.recordFor(s.channel)->decoded.Count(), n);
        EXPECT_EQ(bytesOf(h.recordFor(s.channel)->decoded.Data(), n), bytesOf(s.decoded, n))
            << "channel " << s.channel;
    }
    ASSERT_TRUE(h.decompressChannel(12, true));
    EXPECT_EQ(bytesOf(h.recordFor(12)->decoded.Data(), h.recordFor(12)->decoded.Count()),
              bytesOf(counters.data(), 33 * 4));
}

TEST(WriterFile, AFailedWriteGivesTenWithTheMessages) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    // Has to exist before the first write, as the messages are checked through it.
    LogFile log;

    // The directory cannot be made: a file stands where it should be. No message of its own.
    dir.write("blocker", "x");
    std::string blocked = dir.path() + "/blocker/sub/frame.osk";
    EXPECT_EQ(writeCacheFile(f, blocked.c_str(), 0), 10);
    EXPECT_EQ(log.text(), "");

    if (osk::platform::pathKind("/dev/full") == osk::platform::PathKind::missing)
        GTEST_SKIP() << "no /dev/full";
    // A full device: small writes fail when the buffer is flushed, large ones at once.
    EXPECT_EQ(writeCacheFile(f, "/dev/full", 0), 10);
    // 28 is ENOSPC on Linux: no space left on the device.
    EXPECT_NE(log.text().find("File error code: 28\n"), std::string::npos) << log.text();

    log.clear();
    // 600000 words are 2400000 bytes, more than one piece of 1 MiB, so the first piece of 1048576
    // bytes already fails and the message names that size.
    std::vector<std::int32_t> big(600000, 5);
    setRecords(f, big);
    EXPECT_EQ(writeCacheFile(f, "/dev/full", 0), 10);
    EXPECT_NE(log.text().find("WriteCacheData failed, expected 1048576, got 0\n"
                              "Exception has been thrown while writing the simulation cache "
                              "file!\n"),
              std::string::npos)
        << log.text();
}

TEST(WriterFile, SaveFrameFillsThePatternAndTriesSixTimes) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    LogFile log;

    // The four # signs become the frame number padded with zeros, 7 giving 0007. Neither new nor
    // new/dir exists yet, so saving has to make both.
    std::string pattern = dir.path() + "/new/dir/smoke_####.osk";
    EXPECT_EQ(f.saveFrame(pattern.c_str(), 0), 0);
    EXPECT_EQ(osk::platform::pathKind((dir.path() + "/new/dir/smoke_0007.osk").c_str()),
              osk::platform::PathKind::file);
    // The whole log is compared, so this also proves that a success at try 0 ends the tries.
    EXPECT_EQ(log.text(),
              "Save Frame 7\nSave Frame Try 0\nChannels data size in file is 0 elements.\n"
              "Save Frame Result 0\n");

    log.clear();
    dir.write("blocker", "x");
    std::string blocked = dir.path() + "/blocker/smoke_####.osk";
    EXPECT_EQ(f.saveFrame(blocked.c_str(), 0), 10);
    std::string expected = "Save Frame 7\n";
    // Tries 0 to 5 all fail on the directory, before anything is written, so the line with the
    // channel data size does not appear. The result of the last try is returned.
    for (int i = 0; i < 6; ++i) expected += "Save Frame Try " + std::to_string(i) + "\n";
    EXPECT_EQ(log.text(), expected + "Save Frame Result 10\n");
}

TEST(WriterFile, AVdbPatternGoesToThePlugInAndFailsWithoutIt) {
    TempDir dir;
    MirelanFrameData f;
    fillHeader(f);
    LogFile log;
    std::string pattern = dir.path() + "/vdb/smoke_####.vdb";
    EXPECT_EQ(f.saveFrame(pattern.c_str(), 0), 10);
    // The directory of smoke_0007.vdb was made for the plug-in; no "osk" file was written.
    EXPECT_EQ(osk::platform::pathKind((dir.path() + "/vdb").c_str()),
              osk::platform::PathKind::directory);
    EXPECT_EQ(osk::platform::pathKind((dir.path() + "/vdb/smoke_0007.vdb").c_str()),
              osk::platform::PathKind::missing);
    // There is no "Save Frame Try" line: a .vdb name leaves the usual route before the loop of
    // tries, and the failure is reported once.
    EXPECT_EQ(log.text(), "Save Frame 7\nSave Frame Result 10\n");
}
