// A process in which no companion plug-in is loaded: foreign files list nothing and get no
// proposal, whatever they hold.
#include <gtest/gtest.h>

#include "foreign/ForeignImport.h"
#include "foreign/PlugInLoader.h"
#include "foundations/Log.h"
#include "frame/MirelanFrame.h"
#include "oskloader/oskloader.h"
#include "support/TempDir.h"

namespace {

TEST(NoPlugIn, ForeignFilesListNothing) {
    osk::test::TempDir dir;
    for (const char* name : {"a.vdb", "a.VDB", "a.f3d"}) {
        std::string file = dir.write(name, "grid density 0\n");
        // The buffer starts non-empty, so the empty text checked below proves that the call wrote
        // to it.
        char out[32] = "x";
        EXPECT_EQ(oskGenerateDefaultChannelMappings(out, sizeof out, file.c_str()), 1);
        EXPECT_STREQ(out, "");
        int flag = 0;
        EXPECT_EQ(oskGet3rdPartyChannelName(out, sizeof out, &flag, file.c_str(), 0), -1);
    }
    EXPECT_EQ(f3dPlugInReady(), 0);
    EXPECT_EQ(vdbPlugInReady(), 0);
    // With no plug-in to hand the manager to, setting it reports false, and the release that
    // follows has to cope with having nothing to release.
    EXPECT_FALSE(setPluginThreadManager(nullptr));
    releasePluginThreadManager(nullptr);
}

TEST(NoPlugIn, ImportsReportTheMissingPlugInSilently) {
    osk::test::TempDir dir;
    std::string file = dir.write("a.vdb", "grid density 0\n");
    std::string log = dir.file("log.txt");
    setLogPath(log.c_str(), true);
    MirelanFrameData frame;
    frame.channelsMask = 0xFF;
    EXPECT_EQ(importVDBFrame(file.c_str(), &frame, "", false), 2);
    EXPECT_EQ(frame.channelsMask, 0u);  // the header is reset before anything is tested
    // The header-only request is recorded in the frame's flags even though the import itself fails
    // with 2, which the next check relies on.
    EXPECT_EQ(importF3DFrame(file.c_str(), &frame, "2,density;", true), 2);
    EXPECT_NE(frame.flags & MirelanFrameData::kFlagHeaderOnly, 0);
    EXPECT_EQ(exportFrameThroughPlugIn(dir.file("b.vdb").c_str(), &frame), 10);
    setLogPath("", false);
    EXPECT_EQ(osk::test::readTextFile(log), "");
    EXPECT_EQ(newIOsk(file.c_str()), nullptr);
}

TEST(NoPlugIn, InitializeWithoutPlugInsSetsOnlyTheAxisMode) {
    // The result is a set of bits for the plug-ins that are ready, 1 for Field3D and 2 for
    // OpenVDB, so 0 means neither. The axis mode is stored all the same.
    EXPECT_EQ(initalizeOskaLoader("/nowhere", "x", 2), 0);
    EXPECT_EQ(plugIns().axisMode, 2);
}

}  // namespace
