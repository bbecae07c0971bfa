// The container of a cache file: layouts, versions, the chunk area and the header tags.
#include <cfloat>
#include <cstring>

#include "ReaderFixture.h"
#include "support/TempDir.h"

namespace osk {
namespace test {
namespace {

// Twelve floats, the 48 bytes that expectGridFields compares with gridTm. A shorter list would
// make that memcmp read past the vector.
const std::vector<float> kTransform = {2, 0, 0, 0, 3, 0, 0, 0, 4, 10, 20, 30};

// A frame's tag stream as the writer lays it out, with a grid of one constant channel.
CacheFileBuilder& gridTags(CacheFileBuilder& f) {
    // Returns the builder so that calls can be chained, and leaves the tag stream open: the caller
    // must add end() before anything that belongs behind the stream. The values written here are
    // the ones expectGridFields checks, so the two must change together.
    return f.magic()
        .mask(1u << 2)
        .transform(kTransform)
        .grid(2, 1, 1, channelRecord(2, constantRecord(2, 1.5f)))
        .frameNumber(17)
        .stepTime(0.25f);
}

// Builds only the payload of a 1001 chunk; the id and size around it are left to chunk().
std::string commentChunk(const std::string& text) {
    return CacheFileBuilder().str(text).bytes();
}

// The layout is an int32 count, then channel, minimum and maximum for each entry, four bytes
// apiece. One entry thus makes 4 + 12 = 16 bytes.
std::string rangesChunk(std::initializer_list<std::tuple<std::int32_t, float, float>> entries) {
    CacheFileBuilder c;
    c.i32(static_cast<std::int32_t>(entries.size()));
    for (auto& e : entries) c.i32(std::get<0>(e)).f32(std::get<1>(e)).f32(std::get<2>(e));
    return c.bytes();
}

// A payload of 28 zero bytes. In these tests a 1000 chunk is followed by separator(), which the
// other chunks do not get.
std::string emptySummary() {
    return CacheFileBuilder().i32(0).raw(std::string(24, '\0')).bytes();
}

// An ASSERT in this helper returns from the helper alone, so the calling test goes on after it
// fails.
void expectGridFields(const MirelanFrameData& frame) {
    EXPECT_EQ(frame.channelsMask, 1u << 2);
    EXPECT_EQ(0, std::memcmp(frame.gridTm, kTransform.data(), 48));
    EXPECT_EQ(frame.resolution[0], 2);
    EXPECT_EQ(frame.resolution[1], 1);
    EXPECT_EQ(frame.resolution[2], 1);
    // Fatal, because comprData is dereferenced below.
    ASSERT_NE(frame.comprData, nullptr);
    EXPECT_EQ(frame.comprDataSzInts, 2 + 3);  // channel, length, 11 payload bytes in 3 words
    EXPECT_EQ(frame.comprData[0], 2);
    EXPECT_EQ(frame.frameNumber, 17);
    EXPECT_EQ(frame.stepTime, 0.25f);
}

// The trailing text is longer than the eight-byte marker, so the reader does find bytes to compare
// at the end of the file. The empty log shows that a mismatch there counts as the plain layout and
// not as an error.
TEST(Container, PlainLayoutIsReadFromItsTagStreamAlone) {
    CacheFileBuilder f;
    gridTags(f).end().raw("not a trailer");  // the last bytes are not interpreted
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes());
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.log, "");
    expectGridFields(frame);
    EXPECT_EQ(frame.comment, "");
}

// The tag stream comes first in the file, but the trailer leads the reader to the chunks before it
// returns to the tags.
TEST(Container, Version4ReadsChunksThenTagStream) {
    CacheFileBuilder f(4);
    gridTags(f).end().dataOffsetWord();
    f.chunk(1000, emptySummary()).separator();
    f.chunk(1001, commentChunk("a comment"));
    // Placed between two known chunks: the ranges behind it are found only if the reader steps
    // over exactly the size of this one.
    f.chunk(1004, "opaque bytes of an unknown chunk");
    f.chunk(1003, rangesChunk({{2, 0.5f, 1.5f}}));
    f.endChunks().trailer();
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes());
    EXPECT_EQ(r.result, 0) << r.log;
    expectGridFields(frame);
    EXPECT_EQ(frame.comment, "a comment");
    EXPECT_EQ(frame.rangeMin[2], 0.5f);
    EXPECT_EQ(frame.rangeMax[2], 1.5f);
}

TEST(Container, Version3HasInt32OffsetAndSizesAndReadsPastTheSummary) {
    CacheFileBuilder f(3);
    gridTags(f).end().dataOffsetWord();
    f.chunk(1000, emptySummary()).separator().chunk(1001, commentChunk("v3")).endChunks();
    f.trailer();
    // Checks the fixture itself: the last 16 bytes are a 4-byte offset, a 4-byte version and the
    // 8-byte marker. Had the builder written an 8-byte offset, these four bytes would be its upper
    // half, zero for a small file, and the test would be exercising the wrong layout.
    ASSERT_EQ(f.bytes().substr(f.size() - 16, 4),
              CacheFileBuilder().i32(static_cast<std::int32_t>(f.dataOffset())).bytes());
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes());
    EXPECT_EQ(r.result, 0) << r.log;
    expectGridFields(frame);
    EXPECT_EQ(frame.comment, "v3");
}

TEST(Container, Version2EndsTheChunkAreaAfterTheSummary) {
    CacheFileBuilder f(2);
    // There is no endChunks() in this file: the version alone has to close the area.
    gridTags(f).end().dataOffsetWord();
    // What follows the summary's separator is never read: not even a chunk id.
    f.chunk(1000, emptySummary()).separator().raw("garbage, not a chunk").trailer();
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes());
    EXPECT_EQ(r.result, 0) << r.log;
    expectGridFields(frame);
}

// A chunked frame cut anywhere behind its tag stream, down to the last byte of its marker, is
// broken and says why; one cut at its terminating tag, or one word behind it, cannot be told
// from a trailer-less file and loads as one.
TEST(Container, AChunkedFrameThatLostItsTrailerIsBroken) {
    for (int version : {4, 3}) {
        CacheFileBuilder f(version);
        gridTags(f).end().dataOffsetWord();
        f.chunk(1000, emptySummary()).separator().chunk(1001, commentChunk("gone"));
        f.endChunks().trailer();
        const std::string whole = f.bytes();
        // The cast gives tagsEnd the type of whole.size(). The braced list of cuts below mixes
        // both and needs a single element type.
        const std::size_t tagsEnd = static_cast<std::size_t>(f.dataOffset());
        // The cuts run from just inside the first chunk to a marker that lacks only its last byte.
        for (std::size_t cut : {tagsEnd + 8, tagsEnd + 12, tagsEnd + 40, whole.size() - 20,
                                whole.size() - 8, whole.size() - 1}) {
            SCOPED_TRACE(testing::Message() << "version " << version << ", cut at " << cut);
            MirelanFrameData frame;
            ReadResult r = readFrame(frame, whole.substr(0, cut));
            EXPECT_EQ(r.result, 4);
            EXPECT_EQ(r.log, std::string("Chunk area without its trailer: the file was cut "
                                         "short!\n") +
                                 brokenMessage());
        }
        // Every tag lies before these cuts, so the frame must come out complete even though the
        // comment chunk is lost.
        for (std::size_t cut : {tagsEnd, tagsEnd + 4}) {
            MirelanFrameData frame;
            ReadResult r = readFrame(frame, whole.substr(0, cut));
            EXPECT_EQ(r.result, 0) << cut;
            expectGridFields(frame);
        }
    }
    // Behind the tag stream of a plain file, other words than a chunk area's are not looked at.
    CacheFileBuilder f;
    // A chunk id as the second word is not enough to make this a chunk area. If it were, the
    // result would be 4, as for the cuts above.
    gridTags(f).end().i32(13).i32(1004).raw("more");
    MirelanFrameData frame;
    EXPECT_EQ(readFrame(frame, f.bytes()).result, 0);
}

// The result is 3 with nothing logged, the same result ImportOsk gives for a file it cannot open.
// A negative offset in a version 4 file is treated differently and counts as broken, result 4.
TEST(Container, Version3NegativeDataOffsetIsNotOursToRead) {
    CacheFileBuilder f(3);
    gridTags(f).end().trailer(-1, 3);
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes());
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(r.log, "");
}

TEST(Container, AnyTagOutsideTheStreamEndsItAndWhatFollowsIsIgnored) {
    // The values 14 and -1 lie on either side of the tags in use. If one of them were skipped
    // instead of ending the stream, the second frame number would replace 5 with 6.
    for (std::int32_t endTag : {0, 14, -1}) {
        CacheFileBuilder f;
        f.magic().frameNumber(5).tag(endTag).frameNumber(6).raw("\xff\xff");
        MirelanFrameData frame;
        ReadResult r = readFrame(frame, f.bytes());
        EXPECT_EQ(r.result, 0) << endTag;
        EXPECT_EQ(frame.frameNumber, 5) << endTag;
    }
}

TEST(Container, HeaderTagsFillTheirFields) {
    std::string info9 = "\x01\x02\x03\x04";
    std::string info11(8, '\x07');
    CacheFileBuilder f;
    f.magic().tag(8).f32(2.5f);
    // Tag 9 carries two things: four bytes stored from byte 348 of frameInfo, then a float for
    // auxFloat.
    f.tag(9).raw(info9).f32(0.5f);
    // Tag 6 fills only the first aux transform, so its twelfth value, 11, lands in auxTm[0][11].
    f.tag(6);
    for (int i = 0; i < 12; ++i) f.f32(static_cast<float>(i));
    f.end();
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, f.bytes()).result, 0);
    EXPECT_EQ(frame.frameTime(), 2.5);
    EXPECT_EQ(0, std::memcmp(frame.frameInfo + 348, info9.data(), 4));
    EXPECT_EQ(frame.auxFloat, 0.5f);
    EXPECT_EQ(frame.auxTm[0][11], 11.0f);

    // Tag 11 sets all three aux transforms and bytes 384..391; a later tag 10 overrides tag 8.
    CacheFileBuilder g;
    // Tag 10 holds two doubles: the frame time, and a second value stored at byte 16 of frameInfo.
    // It must follow tag 8 here, since the test is about the later tag winning: 4.25 replaces 2.5.
    g.magic().tag(8).f32(2.5f).tag(10).f64(4.25).f64(-1.0).tag(11);
    // The value t * 100 + i differs for every element, so a swapped transform or a shifted index
    // would show. The first value of the third transform is 200.
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 12; ++i) g.f32(static_cast<float>(t * 100 + i));
    g.raw(info11).end();
    ASSERT_EQ(readFrame(frame, g.bytes()).result, 0);
    EXPECT_EQ(frame.frameTime(), 4.25);
    // Copied out through memcpy because frameInfo is a byte array and need not be aligned for a
    // double.
    double second;
    std::memcpy(&second, frame.frameInfo + 16, 8);
    EXPECT_EQ(second, -1.0);
    EXPECT_EQ(frame.auxTm[2][0], 200.0f);
    EXPECT_EQ(0, std::memcmp(frame.frameInfo + 384, info11.data(), 8));
}

TEST(Container, Tag12StoresAtMost392BytesAndDiscardsTheRest) {
    MirelanFrameData frame;
    CacheFileBuilder shortBlock;
    // 100 bytes fill indices 0 to 99, and byte 100 must keep the zero of the reset header.
    shortBlock.magic().frameInfo(std::string(100, '\x11')).end();
    ASSERT_EQ(readFrame(frame, shortBlock.bytes()).result, 0);
    EXPECT_EQ(frame.frameInfo[99], 0x11);
    EXPECT_EQ(frame.frameInfo[100], 0);

    CacheFileBuilder longBlock;
    // The block is 392 + 108 = 500 bytes long. The reader has to consume all 500, or it would take
    // the leftover 0x33 bytes for the next tag.
    longBlock.magic().frameInfo(std::string(392, '\x22') + std::string(108, '\x33')).frameNumber(9);
    longBlock.end();
    ASSERT_EQ(readFrame(frame, longBlock.bytes()).result, 0);
    EXPECT_EQ(frame.frameInfo[391], 0x22);
    EXPECT_EQ(frame.frameNumber, 9);  // the stream goes on behind the discarded bytes
}

TEST(Container, ReaderStartsFromAResetHeader) {
    MirelanFrameData frame;
    // Dirties the frame first. The file below has no tags besides its end, so whatever is found
    // afterwards comes from the reset.
    frame.frameNumber = 99;
    frame.channelsMask = 0xFF;
    frame.frameInfo[0] = 1;
    CacheFileBuilder f;
    f.magic().end();
    ASSERT_EQ(readFrame(frame, f.bytes()).result, 0);
    EXPECT_EQ(frame.frameNumber, 0);
    EXPECT_EQ(frame.channelsMask, 0u);
    EXPECT_EQ(frame.frameInfo[0], 0);
    EXPECT_EQ(frame.stepTime, 1.0f / 30.0f);
    EXPECT_EQ(frame.auxFloat, 0.001f);
    // Corner 0 lies above corner 1, an inverted box that contains no point.
    EXPECT_EQ(frame.particleBox[0][0], 1e20f);
    EXPECT_EQ(frame.particleBox[1][2], -1e20f);
}

TEST(Container, BackupBitOfTheMaskSetsTheFrameFlag) {
    CacheFileBuilder f;
    // The mask has bits 31 and 2 set. Bit 31 stays in channelsMask but is a flag and not a
    // channel, so hasChannel(31) is 0 while hasChannel(2) is 1.
    f.magic().mask(0x80000004u).end();
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, f.bytes()).result, 0);
    EXPECT_EQ(frame.flags & MirelanFrameData::kFlagBackupFrame, MirelanFrameData::kFlagBackupFrame);
    EXPECT_EQ(frame.channelsMask, 0x80000004u);
    EXPECT_EQ(frame.hasChannel(31), 0);
    EXPECT_EQ(frame.hasChannel(2), 1);
}

TEST(Container, ChannelRangesIgnoreChannelsAbove31) {
    CacheFileBuilder f(4);
    f.magic().end().dataOffsetWord();
    // The valid entry sits between two that are out of range, above and below. An ignored entry
    // must still be consumed in full, or channel 2 would receive shifted values.
    f.chunk(1003, rangesChunk({{40, 1, 2}, {2, 0, 1}, {-1, 5, 6}})).endChunks().trailer();
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, f.bytes()).result, 0);
    EXPECT_EQ(frame.rangeMin[2], 0.0f);
    EXPECT_EQ(frame.rangeMax[2], 1.0f);
    for (int k = 0; k < 32; ++k) {
        if (k == 2) continue;
        // A minimum of FLT_MAX with a maximum of -FLT_MAX marks a channel for which no range was
        // read.
        EXPECT_EQ(frame.rangeMin[k], FLT_MAX) << k;
        EXPECT_EQ(frame.rangeMax[k], -FLT_MAX) << k;
    }
}

TEST(Container, HeaderOnlyKeepsOneWordAndSkipsTheBulk) {
    CacheFileBuilder f(4);
    gridTags(f).end().dataOffsetWord();
    f.chunk(1002, "particle data that header-only mode never reads").endChunks().trailer();
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes(), true);
    EXPECT_EQ(r.result, 0) << r.log;
    EXPECT_EQ(frame.flags & MirelanFrameData::kFlagHeaderOnly, MirelanFrameData::kFlagHeaderOnly);
    // One word, where a full read of the same grid keeps five. The frame number written behind the
    // grid is still read, so the reader skips the rest of the block by its length and goes on with
    // the stream.
    EXPECT_EQ(frame.comprDataSzInts, 1);
    EXPECT_EQ(frame.resolution[0], 2);
    EXPECT_EQ(frame.frameNumber, 17);
    EXPECT_EQ(frame.channelData(2), nullptr);
}

// The two grids differ in width and channel. The first word being 2 shows that the second block
// took the place of the first and was not appended to it.
TEST(Container, SecondGridTagReplacesTheFirstBlock) {
    CacheFileBuilder f;
    f.magic().grid(1, 1, 1, channelRecord(1, constantRecord(1, 1.0f)));
    f.grid(2, 1, 1, channelRecord(2, constantRecord(2, 2.0f))).end();
    MirelanFrameData frame;
    ASSERT_EQ(readFrame(frame, f.bytes()).result, 0);
    EXPECT_EQ(frame.resolution[0], 2);
    EXPECT_EQ(frame.comprData[0], 2);
}

TEST(Container, ImportOskOpensFilesAndRefusesMissingOnes) {
    TempDir dir;
    CacheFileBuilder f;
    gridTags(f).end();
    std::string path = dir.write("frame_0001.osk", f.bytes());
    MirelanFrameData frame;
    EXPECT_EQ(frame.ImportOsk(path.c_str(), true, false), 0);
    expectGridFields(frame);
    // An unopenable path, an empty one and a null one all give 3, as distinct from 4 for a file
    // that opens but is broken.
    EXPECT_EQ(frame.ImportOsk(dir.file("missing.osk").c_str(), true, false), 3);
    EXPECT_EQ(frame.ImportOsk("", true, false), 3);
    EXPECT_EQ(frame.ImportOsk(nullptr, true, false), 3);
}

}  // namespace
}  // namespace test
}  // namespace osk
