// The load sequence: dispatch by extension, the frame's name after success and failure.
#include "LoaderFixture.h"
#include "frame/MirelanFrame.h"
#include "loader/FrameLoading.h"
#include "naming/PathParts.h"

namespace osk {
namespace test {
namespace {

TEST(FrameLoading, ExtensionIsTheLoweredTextAfterTheLastDot) {
    struct Case {
        const char* path;
        const char* ext;
    } cases[] = {
        {"/cache/frame_0001.OSK", "osk"},
        {"/cache.r2/frame_0001", "r2/frame_0001"},
        {"frame.", ""},
        {".vdb", "vdb"},
        {"noext", ""},
        {"a.b.F3d", "f3d"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(fileExtension(nullptr), "");
}

TEST(FrameLoading, DispatchesByExtensionInAnyCase) {
    TempDir dir;
    std::string upper = dir.write("frame_0001.OSK", smallFrame(42));
    MirelanFrameData frame;
    EXPECT_EQ(loadFrame(&frame, upper.c_str(), "", 5.0, true, false), 0);
    EXPECT_EQ(frame.frameNumber, 42);
    EXPECT_EQ(frame.fileName, upper.c_str());
    EXPECT_EQ(frame.frameTime(), 0.0);  // an "osk" frame keeps the time of its file

    // Names no reader takes give 3 without opening anything, and empty the frame's name.
    for (const char* name : {"", "frame.", "/cache.r2/frame_0001", "frame.txt"}) {
        EXPECT_EQ(loadFrame(&frame, name, "", 0.0, true, false), 3) << name;
        EXPECT_EQ(frame.fileName, "") << name;
    }
    EXPECT_EQ(loadFrame(&frame, nullptr, "", 0.0, true, false), 3);
    EXPECT_EQ(frame.comprData, nullptr);
    EXPECT_EQ(frame.groups.Count(), 0);

    // A foreign file goes to its importer, whose result is passed on.
    EXPECT_NE(loadFrame(&frame, dir.file(".vdb").c_str(), "", 0.0, true, false), 3);
    EXPECT_NE(loadFrame(&frame, dir.file("x.f3d").c_str(), "", 0.0, true, false), 3);
}

TEST(FrameLoading, HeaderOnlyProbeAndMissingFrame) {
    TempDir dir;
    std::string path = dir.write("frame.osk", smallFrame(3));
    MirelanFrameData frame;
    EXPECT_EQ(loadFrame(&frame, path.c_str(), "", 0.0, true, true), 0);
    EXPECT_EQ(frame.flags & MirelanFrameData::kFlagHeaderOnly, MirelanFrameData::kFlagHeaderOnly);
    EXPECT_EQ(frame.comprDataSzInts, 1);
    EXPECT_EQ(probeFrame(path.c_str(), nullptr, ""), 1);
    EXPECT_EQ(probeFrame("frame.txt", &frame, ""), 3);
}

}  // namespace
}  // namespace test
}  // namespace osk
