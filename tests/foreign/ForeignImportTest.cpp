// Foreign frames through the test plug-ins: the host's calls, the frame the import leaves, its
// result codes, the velocity completion and the axis modes.
#include <gtest/gtest.h>

#include <string>

#include "foreign/ForeignImport.h"
#include "foreign/PlugInLoader.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "oskloader/oskloader.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using osk::test::TempDir;

// Names no transform, so the frame has the identity before any turn and an axis mode shows
// directly in the 12 floats.
const char* kTurnable = "resolution 2 1 1\ngrid density 0 1 2\n";

// The axis mode belongs to the loader, not to a frame, so it outlives a test. Setting it to 0 both
// before and after each test keeps a mode chosen in one from turning the transforms of another,
// even when a test stops at a failed ASSERT.
class ForeignImport : public ::testing::Test {
protected:
    void SetUp() override { setAxisMode(0); }
    void TearDown() override { setAxisMode(0); }
    // The mode is the last argument of the loader's initialisation, so changing it means
    // initialising again with the same directory, which must give the same result 3 each time. A
    // failed ASSERT leaves only this helper, not the test that called it.
    static void setAxisMode(int mode) {
        ASSERT_EQ(
            initalizeOskaLoader((std::string(OSK_TEST_PLUGIN_DIR) + "/ready").c_str(), "t", mode),
            3);
    }
    // The 12 transform floats after importing `text` as a file of extension `ext`.
    std::vector<float> turned(const char* ext, const char* text) {
        std::string file = dir.write(std::string("t.") + ext, text);
        MirelanFrameData frame;
        int r = std::string(ext) == "f3d"
                    ? importF3DFrame(file.c_str(), &frame, "2,density;", false)
                    : importVDBFrame(file.c_str(), &frame, "2,density;", false);
        EXPECT_EQ(r, 0);
        // Copied out because the frame, and its transform with it, ends with this call.
        return std::vector<float>(frame.gridTm, frame.gridTm + 12);
    }
    TempDir dir;
};

TEST_F(ForeignImport, HostOpensAForeignFrameWithTheProposedMapping) {
    // A grid line with fewer values than cells repeats its last one: the single 3 and 4 of the
    // velocity reach cell 1, where the speed is checked. The grid named unused has a clear flag
    // but stays unmapped, since density already feeds channel 2.
    std::string file = dir.write("smoke_0003.vdb",
                                 "resolution 2 2 1\n"
                                 "transform 0.5 0 0 0 0.5 0 0 0 0.5 1 2 3\n"
                                 "grid density 0 0.25 0.5 0.75 1\n"
                                 "grid vel.x 1 3\ngrid vel.y 1 4\ngrid vel.z 1 0\n"
                                 "grid unused 0 9\n");
    IOsk* osk = newIOsk(file.c_str());
    ASSERT_NE(osk, nullptr);
    auto* frame = static_cast<MirelanFrameData*>(osk);
    EXPECT_STREQ(frame->mappings.text(), "2,density;4,vel.x;5,vel.y;6,vel.z;");
    int res[3];
    osk->gridResolution(res);
    // Packs the three sizes into one number, so 2 x 2 x 1 reads as 221.
    EXPECT_EQ(res[0] * 100 + res[1] * 10 + res[2], 221);
    float tm[12];
    // Three axes of three floats each come first, then the offset: index 4 is the middle of the
    // second axis, index 11 the last offset value.
    osk->gridTransform(tm);
    EXPECT_EQ(tm[4], 0.5f);
    EXPECT_EQ(tm[11], 3.0f);
    const float* smoke = osk->channelData(2);
    ASSERT_NE(smoke, nullptr);
    EXPECT_EQ(smoke[3], 1.0f);
    EXPECT_EQ(osk->hasChannel(1), 0);
    // The speed is announced before anyone asks for its values, although the file has no such grid
    // and the mapping does not name it.
    EXPECT_EQ(osk->hasChannel(3), 1);
    const float* speed = osk->channelData(3);  // computed from the imported velocity
    ASSERT_NE(speed, nullptr);
    // The square root of 3*3 + 4*4 + 0*0.
    EXPECT_EQ(speed[1], 5.0f);
    EXPECT_EQ(frame->frameTime(), 0.0);
    ASSERT_NE(frame->comprData, nullptr);  // one word, no channel record
    EXPECT_EQ(frame->comprDataSzInts, 1);
    EXPECT_EQ(frame->comprData[0], 0);

    // An explicit mapping is another frame; the factor and the channel come from it.
    IOsk* other = newIOskWithChannelsMapping(file.c_str(), "1,unused;");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, osk);
    EXPECT_EQ(other->hasChannel(2), 0);
    // The file gives a single 9 for this grid, so cell 2 holds it too.
    EXPECT_EQ(other->channelData(1)[2], 9.0f);
    deleteIOsk(other);
    deleteIOsk(osk);
}

TEST_F(ForeignImport, ResultCodes) {
    std::string file = dir.write("a.vdb", kTurnable);
    // The "result 24" line makes the test plug-in return that code, which stands for any failure
    // the plug-in itself reports.
    std::string failing = dir.write("b.f3d", "result 24\ngrid density 0\n");
    std::string missing = dir.file("missing.vdb");
    std::string log = dir.file("log.txt");
    setLogPath(log.c_str(), true);
    MirelanFrameData frame;
    EXPECT_EQ(importVDBFrame(file.c_str(), &frame, "", false), 9);
    EXPECT_EQ(importVDBFrame(file.c_str(), &frame, nullptr, false), 9);
    // The empty mapping is refused before the plug-in's own result counts: the same file gives 9
    // here and 24 once a mapping is passed.
    EXPECT_EQ(importF3DFrame(failing.c_str(), &frame, "", false), 9);
    EXPECT_EQ(importF3DFrame(failing.c_str(), &frame, "2,density;", true), 24);
    EXPECT_EQ(importVDBFrame(missing.c_str(), &frame, "2,density;", false), 20);
    // Logging to the file ends here, so the two failing opens at the end of the test add no lines
    // to it.
    setLogPath("", false);
    // One line per failed import, with the plug-in's result in words (20 is not one of
    // vdblink's codes).
    EXPECT_EQ(osk::test::readTextFile(log),
              "Trying to import VDB files with no mappings specified!\n"
              "Trying to import VDB files with no mappings specified!\n"
              "Trying to import F3D files with no mappings specified!\n"
              "[ERROR] Field3D import of \"" +
                  failing +
                  "\" failed: the mapped layers differ in data window or placement (result 24)\n"
                  "[ERROR] OpenVDB import of \"" +
                  missing + "\" failed: unknown result (result 20)\n");
    EXPECT_EQ(newIOsk(failing.c_str()), nullptr);
    EXPECT_EQ(newIOskWithChannelsMapping(file.c_str(), ""), nullptr);
}

// A plug-in that reports success is still checked: a resolution the host cannot use, or a
// channel announced without values, refuses the frame (14); a buffer of a channel the mask does
// not announce is released. One that throws out of its entry point gives 15 and leaks nothing.
TEST_F(ForeignImport, WhatAPlugInFilledIsCheckedBeforeTheHostSeesIt) {
    // The large sizes sit at the edges of the arithmetic: 2097152 is 2^21, so its cube is 2^63,
    // one more than an int64 can hold. The mask lines are bit sets: 2 is bit 1, a channel that
    // gets no values here; 8 is bit 3, the speed, which needs no buffer because it is computed
    // from channels 4 to 6; 4 is bit 2, which needs none in a grid of zero cells.
    struct Case {
        const char* what;
        const char* text;
        const char* mapping;
        bool headerOnly;
        int result;
    } cases[] = {
        {"negative resolution", "resolution -5 10 10\ngrid density 0 1\n", "2,other;", false, 14},
        {"negative, header only", "resolution -5 10 10\ngrid density 0 1\n", "2,density;", true,
         14},
        {"2^63 cells", "resolution 2097152 2097152 2097152\ngrid density 0\n", "2,density;", true,
         14},
        {"more cells than int64", "resolution 2147483647 2147483647 2147483647\n", "2,x;", true,
         14},
        {"announced without values", "resolution 2 1 1\ngrid density 0 1\nmask 2\n", "2,density;",
         false, 14},
        {"announced, header only", "resolution 2 1 1\ngrid density 0 1\nmask 2\n", "2,density;",
         true, 0},
        {"speed made from the velocity",
         "resolution 1 1 1\ngrid vx 0 1\ngrid vy 0 1\ngrid vz 0 1\nmask 8\n", "4,vx;5,vy;6,vz;",
         false, 0},
        {"empty grid, announced", "resolution 0 0 0\nmask 4\n", "2,density;", false, 0},
        {"threw", "resolution 1 1 1\ngrid density 0 1\nescape\n", "2,density;", false, 15},
    };
    std::string log = dir.file("log.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both entry points must apply the same checks, so each text is imported once under each
        // extension.
        for (const char* ext : {"vdb", "f3d"}) {
            std::string file = dir.write(std::string("c.") + ext, c.text);
            MirelanFrameData frame;
            // Setting the path with true has to begin the log anew: cases with result 0 follow
            // failing ones in the same file and expect no error at its start.
            setLogPath(log.c_str(), true);
            int r = std::string(ext) == "vdb"
                        ? importVDBFrame(file.c_str(), &frame, c.mapping, c.headerOnly)
                        : importF3DFrame(file.c_str(), &frame, c.mapping, c.headerOnly);
            setLogPath("", false);
            EXPECT_EQ(r, c.result) << ext;
            // rfind with position 0 tests whether the log begins with the marker, so an error line
            // must be there exactly when the import failed.
            EXPECT_EQ(osk::test::readTextFile(log).rfind("[ERROR] ", 0) == 0, c.result != 0)
                << osk::test::readTextFile(log);
            if (c.result == 0) {
                EXPECT_NE(frame.channelsMask, 0u);  // what it announced stays
            }
        }
        // Through the host: no frame, and nothing left behind (the sanitizers' leak check).
        if (c.result != 0 && !c.headerOnly) {
            // Header-only cases are left out because this call has no such argument.
            std::string file = dir.write("h.vdb", c.text);
            EXPECT_EQ(newIOskWithChannelsMapping(file.c_str(), c.mapping), nullptr);
        }
    }

    // A buffer the mask does not announce is released; the announced one stays.
    std::string file = dir.write("u.vdb", "resolution 2 1 1\ngrid density 0 1\nunmasked 7\n");
    MirelanFrameData frame;
    ASSERT_EQ(importVDBFrame(file.c_str(), &frame, "2,density;", false), 0);
    // The "unmasked 7" line fills channel 7 without setting its bit. The buffer must be gone and
    // the pointer null, and the mask must not gain the bit in return.
    EXPECT_EQ(frame.channels[7], nullptr);
    EXPECT_NE(frame.channels[2], nullptr);
    EXPECT_EQ(frame.channelsMask, 1u << 2);
}

// The companion plug-ins refuse a frame beyond the cell limit before they allocate it; a
// plug-in that does not (the test plug-in) has its frame refused by the library, with the line
// that names the limit.
TEST_F(ForeignImport, TheCellLimitHoldsForWhatAPlugInFilled) {
    // 10 x 10 x 10 is exactly 1000 cells and passes, 10 x 10 x 11 is 1100 and does not: the limit
    // itself is still allowed.
    osk::test::ScopedEnv limit("OSKLOADER_MAX_CELLS", "1000");
    std::string at = dir.write("at.vdb", "resolution 10 10 10\ngrid density 0 1\n");
    std::string over = dir.write("over.vdb", "resolution 10 10 11\ngrid density 0 1\n");
    std::string log = dir.file("log.txt");
    MirelanFrameData served, refused;
    setLogPath(log.c_str(), true);
    EXPECT_EQ(importVDBFrame(at.c_str(), &served, "2,density;", false), 0);
    EXPECT_EQ(importVDBFrame(over.c_str(), &refused, "2,density;", false), 14);
    setLogPath("", false);
    // Only the start of the log is compared, so further lines about the failed import may follow
    // the one that names the limit.
    EXPECT_EQ(osk::test::readTextFile(log).rfind("[ERROR] grid of 10 x 10 x 11 cells beyond the "
                                                 "cell limit of 1000 per frame "
                                                 "(OSKLOADER_MAX_CELLS)\n",
                                                 0),
              0u)
        << osk::test::readTextFile(log);
}

TEST_F(ForeignImport, AFailedOpenLogsWhyAfterTheImportsOwnMessage) {
    std::string file = dir.write("a.vdb", kTurnable);
    std::string failing = dir.write("b.f3d", "result 24\ngrid density 0\n");
    std::string missing = dir.file("missing.vdb");
    std::string log = dir.file("log.txt");
    setLogPath(log.c_str(), true);
    // The three opens fail at different points: the plug-in returns 24, the mapping is empty
    // although the file has a grid, and the file is absent. The last two log the same import
    // message, so only the "Cannot open" line after it tells the user which one happened.
    EXPECT_EQ(newIOsk(failing.c_str()), nullptr);
    EXPECT_EQ(newIOskWithChannelsMapping(file.c_str(), ""), nullptr);
    EXPECT_EQ(newIOsk(missing.c_str()), nullptr);  // no grid listed, so no mapping proposed
    setLogPath("", false);
    const std::string words = "the mapped layers differ in data window or placement";
    EXPECT_EQ(osk::test::readTextFile(log),
              "[ERROR] Field3D import of \"" + failing + "\" failed: " + words + " (result 24)\n" +
                  "[ERROR] Cannot open \"" + failing + "\": import failed: " + words +
                  " (f3dlink result 24)\n" +
                  "Trying to import VDB files with no mappings specified!\n" +
                  "[ERROR] Cannot open \"" + file +
                  "\": no grid of this file maps to a channel (its grids: density)\n" +
                  "Trying to import VDB files with no mappings specified!\n" +
                  "[ERROR] Cannot open \"" + missing + "\": no such file\n");
}

TEST_F(ForeignImport, VelocityComesWholeOrNotAtAll) {
    // There is no vel.z, so the velocity cannot be completed.
    std::string file = dir.write("v.vdb",
                                 "resolution 1 1 1\ngrid vel.x 1 1\ngrid vel.y 1 2\n"
                                 "grid density 0 1\n");
    MirelanFrameData frame;
    ASSERT_EQ(importVDBFrame(file.c_str(), &frame, "4,vel.x;5,vel.y;2,density;", false), 0);
    EXPECT_EQ(frame.channelsMask, 1u << 2);
    // Clearing the mask bits is not enough: the buffers already filled for channels 4 and 5 must
    // go too, while density, listed after them in the mapping, is kept.
    for (int c = 4; c <= 6; ++c) EXPECT_EQ(frame.channels[c], nullptr);
    EXPECT_NE(frame.channels[2], nullptr);

    // A header-only import: the mask without buffers, and the velocity rule still applies.
    frame.freeChannels();  // as the load sequence does before every import
    // Mapping vel.x a second time, to channel 6, completes the three components, so this time the
    // velocity stays. The rule asks whether all three channels are fed, not whether by different
    // grids.
    ASSERT_EQ(importVDBFrame(file.c_str(), &frame, "4,vel.x;5,vel.y;6,vel.x;2,density;", true), 0);
    // Bit 2 for density and bits 4 to 6 for the velocity, 4 + 112 = 116.
    EXPECT_EQ(frame.channelsMask, (1u << 2) | (7u << 4));
    EXPECT_NE(frame.flags & MirelanFrameData::kFlagHeaderOnly, 0);
    EXPECT_EQ(frame.channels[4], nullptr);
    frame.freeChannels();
}

TEST_F(ForeignImport, AxisModesTurnTheTransform) {
    const std::vector<float> identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The second axis becomes the old third, and the third becomes the old second negated. The VDB
    // turn below goes the other way, so the two undo each other.
    const std::vector<float> f3dTurn{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0};
    const std::vector<float> vdbTurn{1, 0, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0};
    // The "keep" line has the plug-in ask for its transform to be left alone; it must win over an
    // axis mode that would otherwise turn the file.
    const std::string kept = std::string(kTurnable) + "keep\n";
    EXPECT_EQ(turned("f3d", kTurnable), identity);
    EXPECT_EQ(turned("vdb", kTurnable), identity);
    // Each mode turns one format only: 2 the f3d files, 1 the vdb files, and 0 neither.
    setAxisMode(2);
    EXPECT_EQ(turned("f3d", kTurnable), f3dTurn);
    EXPECT_EQ(turned("vdb", kTurnable), identity);
    setAxisMode(1);
    EXPECT_EQ(turned("f3d", kTurnable), identity);
    EXPECT_EQ(turned("vdb", kTurnable), vdbTurn);
    EXPECT_EQ(turned("vdb", kept.c_str()), identity);
    // The first axis and the offset stay.
    std::vector<float> t = turned("vdb",
                                  "resolution 1 1 1\ngrid density 0\n"
                                  "transform 2 3 4 5 6 7 8 9 10 11 12 13\n");
    // The old third axis 8 9 10 moves to second place with its signs changed, and the old second
    // axis 5 6 7 moves to third place unchanged. Distinct numbers show that whole axes move, which
    // the identity could not.
    EXPECT_EQ(t, (std::vector<float>{2, 3, 4, -8, -9, -10, 5, 6, 7, 11, 12, 13}));
}

TEST_F(ForeignImport, ExportFrameGoesToTheOpenVdbPlugIn) {
    std::string file = dir.write("e.vdb", "resolution 2 1 1\ngrid density 0 1 2\n");
    IOsk* osk = newIOskWithChannelsMapping(file.c_str(), "2,density;");
    ASSERT_NE(osk, nullptr);
    std::string out = dir.file("out.vdb");
    // The export works on the frame, not on the interface the host holds, hence the cast.
    EXPECT_EQ(exportFrameThroughPlugIn(out.c_str(), static_cast<MirelanFrameData*>(osk)), 0);
    // The frame knows its values by channel number, so the grid comes out as channel2 and the name
    // density is gone.
    EXPECT_EQ(osk::test::readTextFile(out), "resolution 2 1 1\ngrid channel2 0 1 2\n");
    deleteIOsk(osk);
}

}  // namespace
