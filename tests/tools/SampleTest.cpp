// osk sample: a sequence written under a name that tells every frame apart.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/ToolRun.h"

using namespace osk::test;

TEST(OskSample, ANameWithoutAFramePatternTakesOneFrameOnly) {
    TempDir dir;
    Outcome r =
        runTool({"sample", dir.path(), "--name", "plume.osk", "--frames", "3", "--size", "4"});
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_TRUE(has(r.err, "plume.osk")) << r.err;
    EXPECT_TRUE(has(r.err, "frame pattern")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("plume.osk")));

    r = runTool({"sample", dir.path(), "--name", "plume.osk", "--frames", "1", "--size", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("plume.osk")));
    r = runTool({"sample", dir.path(), "--name", "p_##.osk", "--frames", "2", "--size", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.file("p_02.osk")));

    // Sample frames are osk frames: another name is refused, not written through a plug-in.
    r = runTool({"sample", dir.path(), "--name", "p_##.vdb", "--frames", "2", "--size", "4"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(has(r.err, "sample writes osk frames")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("p_01.vdb")));
}
