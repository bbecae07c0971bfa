// A process in which no companion plug-in is loaded: foreign files list nothing and get no
// proposal, whatever they hold.
#include <gtest/gtest.h>

#include "foreign/PlugInLoader.h"
#include "oskloader/oskloader.h"
#include "support/TempDir.h"

namespace {

TEST(NoPlugIn, ForeignFilesListNothing) {
    osk::test::TempDir dir;
    for (const char* name : {"a.vdb", "a.VDB", "a.f3d"}) {
        std::string file = dir.write(name, "grid density 0\n");
        char out[32] = "x";
        EXPECT_EQ(oskGenerateDefaultChannelMappings(out, sizeof out, file.c_str()), 1);
        EXPECT_STREQ(out, "");
        int flag = 0;
        EXPECT_EQ(oskGet3rdPartyChannelName(out, sizeof out, &flag, file.c_str(), 0), -1);
    }
    EXPECT_EQ(f3dPlugInReady(), 0);
    EXPECT_EQ(vdbPlugInReady(), 0);
    EXPECT_FALSE(setPluginThreadManager(nullptr));
    releasePluginThreadManager(nullptr);
}

TEST(NoPlugIn, InitializeWithoutPlugInsSetsOnlyTheAxisMode) {
    EXPECT_EQ(initalizeOskaLoader("/nowhere", "x", 2), 0);
    EXPECT_EQ(plugIns().axisMode, 2);
}

}  // namespace
