// Damaged files: each is refused with its result and the message of what failed, never read
// outside what it holds, and leaves no compressed records behind.
#include <functional>

#include "ReaderFixture.h"
#include "foundations/Allocation.h"

namespace osk {
namespace test {
namespace {

// One row of the table. The file content is a std::string because it holds zero bytes, which a C
// string would end at; the message has none.
struct Damaged {
    const char* name;
    std::string bytes;
    const char* message;  // logged before the broken-file message ("" for none)
};

// Adds the magic but no end tag, so the body decides whether and where the stream ends. The rows
// that are cut short depend on this.
std::string plain(const std::function<void(CacheFileBuilder&)>& body) {
    CacheFileBuilder f;
    f.magic();
    body(f);
    return f.bytes();
}

// A version 4 file whose chunk area is `chunks` (the end marker and trailer follow).
std::string withChunks(int version, const std::function<void(CacheFileBuilder&)>& chunks) {
    // The tag stream holds nothing but its end tag, so a failure in these rows comes from the
    // chunk area.
    CacheFileBuilder f(version);
    f.magic().end().dataOffsetWord();
    chunks(f);
    f.endChunks().trailer();
    return f.bytes();
}

std::vector<Damaged> damagedFiles() {
    // The largest int32. As a resolution on all three axes it gives about 2^93 cells, more than a
    // 64-bit product can hold, so the cell limit must be enforced without relying on a product
    // that has wrapped.
    const std::int32_t big = 0x7FFFFFFF;
    return {
        {"shorter than the marker", "OSK", "Failed while seeking to oska2 magic!\n"},
        {"marker only", "OSKA2MRL", "Failed to seek to oska2 version!\n"},
        {"wrong magic", "OSKB" + std::string(8, '\0'), "no hdr\n"},
        {"no end tag", plain([](CacheFileBuilder& f) { f.frameNumber(1); }), "0\n"},
        {"cut inside a payload", plain([](CacheFileBuilder& f) { f.tag(4).raw("\x01\x02"); }),
         "4\n"},
        {"cut inside the transform", plain([](CacheFileBuilder& f) { f.tag(2).f32(1); }), "2\n"},
        {"negative record block",
         plain([](CacheFileBuilder& f) { f.tag(3).i32(1).i32(1).i32(1).i32(-1).end(); }),
         "MirelanFrameData::ImportOsk bad comprDataSzInts!"},
        {"record block longer than the file",
         plain([](CacheFileBuilder& f) { f.tag(3).i32(1).i32(1).i32(1).i32(big).i32(0); }),
         "x41\n"},
        {"negative resolution", plain([](CacheFileBuilder& f) { f.grid(4, -1, 4, {}).end(); }),
         "3\n"},
        {"cell count beyond any grid",
         plain([](CacheFileBuilder& f) { f.grid(big, big, big, {}).end(); }),
         "[ERROR] grid of 2147483647 x 2147483647 x 2147483647 cells beyond the cell limit of "
         "1073741824 per frame (OSKLOADER_MAX_CELLS, default 2^30)\n"},
        {"frame info longer than the file",
         plain([](CacheFileBuilder& f) { f.tag(12).u32(0xFFFFFFF0u).raw(std::string(392, 'i')); }),
         "x121\n"},
        {"negative chunk size",
         withChunks(4, [](CacheFileBuilder& f) { f.chunkWithSize(1004, -12, ""); }),
         "Failed reading chunk size!\n"},
        {"chunk size past the end",
         withChunks(4, [](CacheFileBuilder& f) { f.chunkWithSize(1004, 1 << 30, "x"); }),
         "Failed reading chunk size!\n"},
        {"version 3 chunk size past the end",
         withChunks(3, [](CacheFileBuilder& f) { f.chunkWithSize(1001, big, ""); }),
         "Failed reading chunk size!\n"},
        {"negative comment length",
         withChunks(4,
                    [](CacheFileBuilder& f) { f.chunk(1001, CacheFileBuilder().i32(-5).bytes()); }),
         ""},
        {"comment longer than the file",
         withChunks(
             4, [](CacheFileBuilder& f) { f.chunk(1001, CacheFileBuilder().i32(big).bytes()); }),
         ""},
        {"more ranges than the file holds",
         withChunks(
             4, [](CacheFileBuilder& f) { f.chunk(1003, CacheFileBuilder().i32(big).bytes()); }),
         ""},
        {"more ranges than the chunk holds",
         withChunks(4,
                    [](CacheFileBuilder& f) {
                        // The count says two entries but only one is present.
                        f.chunk(1003, CacheFileBuilder().i32(2).i32(1).f32(0).f32(1).bytes());
                        // Supplies bytes behind the short chunk, so the second entry could be read
                        // from the file. The bound that must refuse it is the end of the chunk and
                        // not the end of the file.
                        f.chunk(1001, CacheFileBuilder().str("a comment").bytes());
                    }),
         ""},
        {"data offset past the end",
         [] {
             CacheFileBuilder f(4);
             // The offset of 1048576 is far behind the last byte, so reading the first chunk id
             // already fails.
             f.magic().end().trailer(1 << 20, 4);
             return f.bytes();
         }(),
         "Failed reading chunk id!\n"},
        {"negative version 4 data offset",
         [] {
             CacheFileBuilder f(4);
             // Negative in version 4, which is broken with no message of its own. The same mistake
             // in version 3 gives result 3.
             f.magic().end().trailer(-8, 4);
             return f.bytes();
         }(),
         ""},
        {"chunk area running into the trailer",
         [] {
             CacheFileBuilder f(4);
             // Without endChunks() the reader goes on into the trailer: its first bytes pass as a
             // chunk id and the following ones fail as a size.
             f.magic().end().dataOffsetWord().chunk(1004, "x").trailer();
             return f.bytes();
         }(),
         "Failed reading chunk size!\n"},
    };
}

TEST(DamagedFile, EachIsBrokenWithItsMessage) {
    for (const Damaged& d : damagedFiles()) {
        // A fresh frame for each row, so nothing left by an earlier file can affect the checks.
        MirelanFrameData frame;
        ReadResult r = readFrame(frame, d.bytes);
        EXPECT_EQ(r.result, 4) << d.name;
        // Compares the whole log, so an additional line fails the test as much as a missing one.
        EXPECT_EQ(r.log, std::string(d.message) + brokenMessage()) << d.name;
        // Both the pointer and the size must be cleared, so that they still agree after the
        // failure.
        EXPECT_EQ(frame.comprData, nullptr) << d.name;
        EXPECT_EQ(frame.comprDataSzInts, 0) << d.name;
    }
}

TEST(DamagedFile, EveryCutOfAGoodFileIsRefusedOrReadCleanly) {
    // A version 4 file with every kind of chunk and a grid; each of its prefixes either reads
    // (the plain layout ends its stream early) or is broken, and never reads out of bounds.
    CacheFileBuilder f(4);
    f.magic().mask(4).grid(2, 1, 1, channelRecord(2, constantRecord(2, 1.5f))).frameNumber(3);
    f.frameInfo(std::string(392, 'i')).end().dataOffsetWord();
    f.chunk(1001, CacheFileBuilder().str("comment").bytes());
    f.chunk(1003, CacheFileBuilder().i32(1).i32(2).f32(0).f32(1).bytes()).endChunks().trailer();
    // Starts at the empty file and stops one byte short of the whole one.
    for (std::int64_t n = 0; n < f.size(); ++n) {
        MirelanFrameData frame;
        ReadResult r = readFrame(frame, f.cut(n));
        // Result 3 is not accepted for any prefix. Which of the other two applies depends on the
        // cut: a prefix holding the complete tag stream may load as a plain file.
        EXPECT_TRUE(r.result == 0 || r.result == 4) << n;
        if (r.result == 4) {
            EXPECT_EQ(frame.comprData, nullptr) << n;
        }
    }
}

TEST(DamagedFile, ChunksReadBeforeABadHeaderStayInTheFrame) {
    CacheFileBuilder f(4);
    // Four wrong bytes stand in for magic(), while the trailer and its offset are correct. The
    // reader therefore gets through the chunks first and notices the header only when it turns to
    // the tag stream, by which time the comment is stored.
    f.raw("OSKX").end().dataOffsetWord().chunk(1001, CacheFileBuilder().str("kept").bytes());
    f.endChunks().trailer();
    MirelanFrameData frame;
    ReadResult r = readFrame(frame, f.bytes());
    EXPECT_EQ(r.result, 4);
    EXPECT_EQ(r.log, std::string("no hdr\n") + brokenMessage());
    EXPECT_EQ(frame.comment, "kept");
}

TEST(DamagedFile, AllocationFailureOfTheRecordBlockIsBroken) {
    CacheFileBuilder f;
    f.magic().grid(1, 1, 1, channelRecord(1, constantRecord(1, 1.0f))).end();
    MirelanFrameData frame;
    // Lets no allocation through and then fails one. It is armed directly before the read, after
    // the file has been built, so that the failure falls into the reader.
    osk::failAllocationsAfter(0, 1);
    ReadResult r = readFrame(frame, f.bytes());
    // A count of -1 turns the failures off again. This stays ahead of the checks so that the
    // setting cannot reach later tests.
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(r.result, 4);
    EXPECT_EQ(frame.comprData, nullptr);
}

}  // namespace
}  // namespace test
}  // namespace osk
