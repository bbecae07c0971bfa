// The frame registry: shared frames, reference counts and their messages, identity keys,
// failed loads, release order and the unload messages.
#include <cstdio>
#include <regex>

#include "LoaderFixture.h"
#include "loader/FrameRegistry.h"
#include "oskloader/oskloader.h"
#include "writer/LogFile.h"

namespace osk {
namespace test {
namespace {

// Formats a pointer as the registry's messages show it: the low 32 bits as eight upper-case hex
// digits with leading zeros. An address ending in 0000ABCD gives "0000ABCD", whatever its upper
// half holds. The eight digits and the terminator fit the 16 characters.
std::string address(const void* p) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p) & 0xFFFFFFFFu));
    return text;
}

// A request without a mapping, one with a null mapping and one with an empty mapping have the same
// key, so all three return one frame and raise its count to 3. Each request needs its own delete,
// although the pointers are equal.
TEST(Registry, SameKeySharesOneFrameAndLogsItsCounts) {
    TempDir dir;
    std::string path = dir.write("frame_0001.osk", smallFrame());
    LogFile log;
    IOsk* a = newIOsk(path.c_str());
    ASSERT_NE(a, nullptr);
    IOsk* b = newIOskWithChannelsMapping(path.c_str(), nullptr);
    IOsk* c = newIOskWithChannelsMapping(path.c_str(), "");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    deleteIOsk(a);
    deleteIOsk(b);
    deleteIOsk(c);
    // The frame is already released at this point; only the value of the pointer is formatted, and
    // nothing is read through it.
    std::string id = address(a) + " ";
    // Each message shows the count after the change, so the numbers run 1, 2, 3 and then 2, 1, 0.
    EXPECT_EQ(log.text(), "MirelanFrameData refCount++ " + id + "1, " + path + "\n" +
                              "MirelanFrameData refCount++ " + id + "2, " + path + "\n" +
                              "MirelanFrameData refCount++ " + id + "3, " + path + "\n" +
                              "MirelanFrameData refCount-- " + id + "2, " + path + "\n" +
                              "MirelanFrameData refCount-- " + id + "1, " + path + "\n" +
                              "MirelanFrameData refCount-- " + id + "0, " + path + "\n");
    // Released to 0: a further delete of the same pointer does nothing.
    log.clear();
    deleteIOsk(a);
    EXPECT_EQ(log.text(), "");
}

// Opens files under four different keys and expects four frames. A key is the text of the name
// together with the text of the mapping, so another spelling of the same file counts as another
// frame.
TEST(Registry, KeysAreTheExactNameAndMapping) {
    TempDir dir;
    std::string lower = dir.write("frame.osk", smallFrame());
    std::string upper = dir.file("FRAME.osk");
    // The first file is renamed and a second written under the old name. Both spellings can then
    // be opened whether or not the file system distinguishes case, and the result depends on the
    // registry's comparison alone.
    std::rename(lower.c_str(), upper.c_str());
    std::string path = dir.write("frame.osk", smallFrame());
    IOsk* a = newIOskWithChannelsMapping(path.c_str(), "");
    IOsk* mapped = newIOskWithChannelsMapping(path.c_str(), "2=density");
    IOsk* other = newIOskWithChannelsMapping(upper.c_str(), "");
    IOsk* dotted = newIOskWithChannelsMapping((dir.path() + "/./frame.osk").c_str(), "");
    // Stops here if a load failed, because the count and mapping are read through one of these
    // pointers below.
    ASSERT_TRUE(a && mapped && other && dotted);
    EXPECT_NE(a, mapped);
    EXPECT_NE(a, other);
    EXPECT_NE(a, dotted);  // no path normalisation
    auto* frame = static_cast<MirelanFrameData*>(mapped);
    // A count of 1 shows that none of the other three requests was answered with this frame.
    EXPECT_EQ(frame->refCount, 1);
    EXPECT_EQ(frame->mappings, "2=density");
    for (IOsk* f : {a, mapped, other, dotted}) deleteIOsk(f);
}

// Four requests fail for different reasons: a broken file, a missing one, an extension without a
// reader and a null name. Only the broken file gets as far as the reader's own messages; the
// others add a single line each.
TEST(Registry, FailedLoadsReturnNullAndLeaveTheRegistryAlone) {
    TempDir dir;
    std::string broken =
        dir.write("broken.osk", CacheFileBuilder().magic().tag(4).raw("\x01").bytes());
    // The registry is shared by the whole process, so the count is compared with its value at the
    // start instead of with 0.
    int before = MirelanFrame::frames().Count();
    LogFile log;
    EXPECT_EQ(newIOsk(broken.c_str()), nullptr);
    EXPECT_EQ(newIOsk(dir.file("missing.osk").c_str()), nullptr);
    EXPECT_EQ(newIOsk(dir.file("frame.txt").c_str()), nullptr);
    EXPECT_EQ(newIOsk(nullptr), nullptr);
    EXPECT_EQ(MirelanFrame::frames().Count(), before);
    // The reader's own messages, then one line per failed request (tests/loader/OpenFailure).
    EXPECT_EQ(log.text(),
              "4\nMirelanFrameData::ImportOsk broken or bad memory allocation. File is: " + broken +
                  "\n[ERROR] Cannot open \"" + broken +
                  "\": truncated at byte 9: it ends inside the grid header or the frame number "
                  "[4]\n" +
                  "[ERROR] Cannot open \"" + dir.file("missing.osk") + "\": no such file\n" +
                  "[ERROR] Cannot open \"" + dir.file("frame.txt") +
                  "\": not a frame file: no reader for the extension \"txt\" (osk, vdb and f3d "
                  "are read)\n" +
                  "[ERROR] Cannot open \"\": no file name\n");
    // Deleting null is allowed and leaves the count as it was.
    deleteIOsk(nullptr);
    EXPECT_EQ(MirelanFrame::frames().Count(), before);
}

// Releasing an entry reorders the registry. If it holds just these three, f0, f1, f2 becomes f2,
// f1, and both remaining names must still lead to their own frames.
TEST(Registry, ReleasingAnEarlyEntryKeepsEveryOtherFrameFindable) {
    TempDir dir;
    std::vector<std::string> paths;
    std::vector<IOsk*> frames;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(dir.write("f" + std::to_string(i) + ".osk", smallFrame(i)));
        frames.push_back(newIOsk(paths.back().c_str()));
        ASSERT_NE(frames.back(), nullptr);
    }
    deleteIOsk(frames[0]);  // the last entry moves into its place
    for (int i = 1; i < 3; ++i) {
        IOsk* again = newIOsk(paths[i].c_str());
        // The same pointer proves that the entry was found; a lost entry would have caused a
        // second load.
        EXPECT_EQ(again, frames[i]);
        // Two deletes, one for the request just made and one for the request in the first loop.
        deleteIOsk(again);
        deleteIOsk(frames[i]);
    }
}

// Uses a registry of its own in an inner block, so its destructor runs at the closing brace while
// the log is still there to be read, and the shared registry is not touched.
TEST(Registry, UnloadLogsAndDestroysFramesStillHeldLastEntryFirst) {
    TempDir dir;
    std::string first = dir.write("a.osk", smallFrame(7));
    std::string second = dir.write("b.osk", smallFrame(8));
    LogFile log;
    {
        MirelanFrame::FrameDataArray registry;
        ASSERT_NE(registry.acquireFrame(first.c_str(), ""), nullptr);
        MirelanFrameData* b = registry.acquireFrame(second.c_str(), "");
        ASSERT_NE(b, nullptr);
        // Raises the second frame to two references, so that the two unload messages differ in
        // their counts as well.
        registry.addFrameRef(b);
        // Drops the messages about counts, leaving only what the destructor writes.
        log.clear();
    }
    // The number after "released" is the frame number, 8 for b.osk and 7 for a.osk. The frame
    // acquired last is reported first.
    EXPECT_EQ(log.text(),
              "Mirelan cache file not released 8 ref:2\nMirelan cache file not released 7 ref:1\n");
}

TEST(Registry, VersionNumber) {
    EXPECT_EQ(MirelanSDKGetVersionNumber(), 0x30400u);
}

}  // namespace
}  // namespace test
}  // namespace osk
