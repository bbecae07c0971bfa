// osk ls: the frame sequences of a directory, each numbering width a sequence of its own, and
// nothing that is not a frame file.
#include <gtest/gtest.h>

#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {
// Runs the ls command on folders filled with tiny files and compares the whole listing. Frame
// numbers are grouped by name, digit count and extension, and gaps within a group are reported.
// The sequence folder of the samples serves as the plain case without gaps.
class OskLs : public SampleSequence {};
}  // namespace

TEST_F(OskLs, ShowsTheSequenceWithItsGaps) {
    Outcome r = runTool({"ls", dir().path() + "/seq"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "smoke_####.osk [1-3]\n");

    // Each file holds a single "x", so the listing has to come from the names alone. Numbers 1, 2,
    // 4, 7, 8 and 9 leave 3 and the run 5-6 missing.
    TempDir gaps;
    for (const char* name :
         {"smoke_0001.osk", "smoke_0002.osk", "smoke_0004.osk", "smoke_0007.osk", "smoke_0008.osk",
          "smoke_0009.osk", "notes.txt", "fire_1.osk", "fire_3.osk"})
        gaps.write(name, "x");
    r = runTool({"ls", gaps.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "fire_#.osk [1-3] missing 2\n"
              "smoke_####.osk [1-9] missing 3, 5-6\n");
    // A pattern narrows the listing to one sequence.
    r = runTool({"ls", gaps.path() + "/smoke_####.osk"});
    EXPECT_EQ(r.out, "smoke_####.osk [1-9] missing 3, 5-6\n");

    r = runTool({"ls", gaps.path() + "/nothing/here"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u);
    r = runTool({"ls", gaps.path() + "/smoke_0001.osk"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "smoke_0001.osk: is a file, not a directory")) << r.err;
    EXPECT_EQ(runTool({"ls", gaps.path() + "/rain_####.osk"}).status, 1);
}

TEST_F(OskLs, EveryNumberingWidthIsASequenceAndOnlyFrameFilesAreListed) {
    TempDir folder;
    for (const char* name :
         {"smoke_0001.osk", "smoke_0002.osk", "smoke_0003.osk", "smoke_0004.osk", "smoke_0005.osk",
          "smoke_0006.osk", "smoke_00007.osk", "fire_1.vdb", "fire_2.vdb", "density.f3d",
          "preview.png", "CMakeCache.txt", "notes_12.txt"})
        folder.write(name, "x");
    Outcome r = runTool({"ls", folder.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The five-digit name comes before the four-digit one because '#' sorts before '.'. Although
    // notes_12.txt carries a number, its extension keeps it out.
    EXPECT_EQ(r.out,
              "density.f3d\n"
              "fire_#.vdb [1-2]\n"
              "smoke_#####.osk [7]\n"
              "smoke_####.osk [1-6]\n");
}
