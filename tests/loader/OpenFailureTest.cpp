// A failed frame request says why, in one line of the log (foreign frames: tests/foreign).
#include <cstdio>
#include <filesystem>

#include "LoaderFixture.h"
#include "frame/MirelanFrame.h"
#include "loader/OpenFailure.h"
#include "oskloader/oskloader.h"
#include "writer/LogFile.h"

namespace osk {
namespace test {
namespace {

// Ends with the newline, so an expected line matches only where the logged line stops at the same
// place.
std::string failureLine(const std::string& name, const std::string& reason) {
    return "[ERROR] Cannot open \"" + name + "\": " + reason + "\n";
}

// Each case pairs a file name with the exact reason its request must log. The files are written
// while the table is built; missing.osk is only named, never written. frame.txt and frame hold a
// valid small frame, so nothing but their names can make them fail.
TEST(OpenFailure, EveryFailedRequestLogsOneLineWithItsReason) {
    TempDir dir;
    // The directory's name ends in .osk, so the request gets past the check of the extension and
    // fails because of what the name refers to.
    std::filesystem::create_directory(std::filesystem::u8path(dir.file("frames.osk")));
    CacheFileBuilder cut;
    // The table writes this frame without its last 6 bytes. 50 bytes remain, the position given in
    // the expected reason, and the cut reaches back past the end mark into the grid records.
    cut.magic().mask(1u << 2).grid(2, 1, 1, channelRecord(2, constantRecord(2, 1.5f))).end();
    CacheFileBuilder negativeOffset(3);
    negativeOffset.magic().frameNumber(1).end().trailer(-1, 3);
    // A chunked frame whose trailer's marker was overwritten.
    CacheFileBuilder chunked(4);
    chunked.magic().frameNumber(1).end().dataOffsetWord();
    chunked.chunk(1001, CacheFileBuilder().str("a comment").bytes()).endChunks().trailer();
    std::string lostTrailer = chunked.bytes();
    // Eight bytes replace eight, so the file keeps its length and the size in the expected reason
    // is that of the whole file. The reader sees only that the marker is absent, which is why the
    // reason names both a cut and an overwritten end.
    lostTrailer.replace(lostTrailer.size() - 8, 8, "XXXXXXXX");
    struct Case {
        std::string name;
        std::string reason;
    } cases[] = {
        {dir.file("missing.osk"), "no such file"},
        {dir.file("frames.osk"), "is a directory"},
        {dir.write("frame.txt", smallFrame()),
         "not a frame file: no reader for the extension \"txt\" (osk, vdb and f3d are read)"},
        {dir.write("frame", smallFrame()),
         "not a frame file: the name has no extension (osk, vdb and f3d are read)"},
        {dir.write("empty.osk", ""), "not a frame: it does not begin with \"OSKA\""},
        {dir.write("picture.osk", "\x89PNG\r\n\x1a\n and more bytes"),
         "not a frame: it does not begin with \"OSKA\""},
        {dir.write("cut.osk", cut.cut(cut.size() - 6)),
         "truncated at byte 50: it ends inside the grid records [x41]"},
        {dir.write("v3.osk", negativeOffset.bytes()),
         "broken: its trailer holds a negative data offset"},
        {dir.write("lost-trailer.osk", lostTrailer),
         "the trailer is missing or damaged (the file of " + std::to_string(lostTrailer.size()) +
             " bytes was cut short, or its last bytes overwritten): the particles, value ranges "
             "and comment of its chunk area cannot be read [Chunk area without its trailer: the "
             "file was cut short!]"},
        {dir.write("noplugin.vdb", "grid density 0\n"),
         "the vdblink plug-in is not loaded (a host loads the plug-ins with initalizeOskaLoader)"},
        {dir.write("noplugin.F3D", "grid density 0\n"),
         "the f3dlink plug-in is not loaded (a host loads the plug-ins with initalizeOskaLoader)"},
    };
    LogFile log;
    for (const Case& c : cases) {
        // Without this, the text of an earlier case would still be in the log when the next one is
        // compared.
        log.clear();
        // The request carries a channel mapping, but the logged line names the file alone.
        EXPECT_EQ(newIOskWithChannelsMapping(c.name.c_str(), "2,density;"), nullptr) << c.name;
        std::string text = log.text();
        std::string line = failureLine(c.name, c.reason);
        // The subtraction in the next check is unsigned: with a log shorter than the line it would
        // wrap to a huge position and substr would throw. The fatal assertion leaves the test
        // before that.
        ASSERT_GE(text.size(), line.size()) << c.name;
        EXPECT_EQ(text.substr(text.size() - line.size()), line) << c.name;  // the last line
        // lastOpenFailure gives the bare reason, without the [ERROR] prefix, the file name or the
        // newline that failureLine adds.
        EXPECT_EQ(lastOpenFailure(), c.reason);
    }

    // Added to the reader's own messages, which stay as they are.
    log.clear();
    // cut.osk is still on disk from the table above. Here the whole log is compared, not just its
    // end, so an extra, missing or reordered message fails: first the reader's mark x41, then its
    // own message with the path, then the line with the reason.
    std::string path = dir.file("cut.osk");
    EXPECT_EQ(newIOsk(path.c_str()), nullptr);
    EXPECT_EQ(log.text(),
              "x41\nMirelanFrameData::ImportOsk broken or bad memory allocation. File is: " + path +
                  "\n" +
                  failureLine(path, "truncated at byte 50: it ends inside the grid records [x41]"));
    log.clear();
    // A null name is reported as an empty one, so the quotes in the line have nothing between
    // them.
    EXPECT_EQ(newIOsk(nullptr), nullptr);
    EXPECT_EQ(log.text(), failureLine("", "no file name"));
}

TEST(OpenFailure, AFileThatCannotBeReadIsPermissionDenied) {
    namespace fs = std::filesystem;
    TempDir dir;
    std::string path = dir.write("locked.osk", smallFrame());
    fs::permissions(fs::u8path(path), fs::perms::none);
    // Some users, such as root on Unix, can open a file whatever its permissions are. Opening it
    // here first detects that, and the test is skipped since the request would succeed. The
    // permissions are given back on this way out too.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        fs::permissions(fs::u8path(path), fs::perms::owner_all);
        GTEST_SKIP() << "this user reads files without read permission";
    }
    LogFile log;
    EXPECT_EQ(newIOsk(path.c_str()), nullptr);
    // Must come after the request, which needs the file locked, and before the end of the test, so
    // that no locked file is left behind.
    fs::permissions(fs::u8path(path), fs::perms::owner_all);
    EXPECT_EQ(log.text(), failureLine(path, "permission denied"));
}

// Calls ImportOsk on a local frame, so no registry takes part, and hands the path and the result
// code to describeOpenFailure. Both must come from the same load.
TEST(OpenFailure, TheReasonOfAnOwnLoadIsTheSame) {
    // The tools load frames themselves and describe the result the same way.
    TempDir dir;
    CacheFileBuilder f;
    // The magic takes 4 bytes, the tag 4 and the raw byte 1, so the file ends at byte 9, where the
    // reader still expects the rest of the grid header.
    f.magic().tag(4).raw("\x01");
    std::string path = dir.write("short.osk", f.bytes());
    MirelanFrameData frame;
    int result = frame.ImportOsk(path.c_str(), true, false);
    EXPECT_EQ(describeOpenFailure(path.c_str(), result),
              "truncated at byte 9: it ends inside the grid header or the frame number [4]");
    // A failure without a message of its own does not repeat the one before it.
    CacheFileBuilder far;
    far.magic().end().trailer(-8, 4);  // a negative data offset
    std::string farPath = dir.write("far.osk", far.bytes());
    // The same frame object is loaded again right after the first failure, so a message kept from
    // short.osk would show up in this reason.
    result = frame.ImportOsk(farPath.c_str(), true, false);
    EXPECT_EQ(describeOpenFailure(farPath.c_str(), result),
              "broken: the chunk area does not fit the file of 28 bytes (a chunk size or the "
              "trailer's data offset is wrong, or the file is cut short)");
}

}  // namespace
}  // namespace test
}  // namespace osk
