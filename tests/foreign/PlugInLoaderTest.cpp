#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foreign/PlugInLoader.h"
#include "support/TempDir.h"

namespace {

const std::string kDir = OSK_TEST_PLUGIN_DIR;
const std::string kExt = osk::platform::libraryExtension();

std::string composed(const char* base, const char* pathList, const char* suffix, int size = 1024,
                     int* result = nullptr) {
    char out[1024];
    int r = findPlugInPath(base, pathList, suffix, out, size);
    if (result) *result = r;
    return out;
}

int initializeCount(const PlugInSlot& slot) {
    auto count = reinterpret_cast<int (*)()>(
        osk::platform::librarySymbol(slot.library, "TestPlugInInitializeCount"));
    return count ? count() : -1;
}

TEST(PlugInPath, ComposesNamesFromSuffixAndPathList) {
    EXPECT_EQ(composed("f3dlink", nullptr, nullptr), "f3dlink" + kExt);
    EXPECT_EQ(composed("vdblink", nullptr, "t"), "vdblink_t" + kExt);
    EXPECT_EQ(composed("vdblink", nullptr, "t", 8), "vdblink");  // cut to size - 1

    // First directory without '/', second with: the file is only in the second.
    std::string list = kDir + "/ready;" + kDir + "/second/";
    int result = 0;
    EXPECT_EQ(composed("vdblink", list.c_str(), "two", 1024, &result),
              kDir + "/second/vdblink_two" + kExt);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(composed("vdblink", list.c_str(), "t", 1024, &result),
              kDir + "/ready/vdblink_t" + kExt);

    EXPECT_EQ(composed("vdblink", list.c_str(), "none", 1024, &result), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(composed("vdblink", "", "t", 1024, &result), "");
    EXPECT_EQ(result, 0);
    // A path list with no suffix looks for the plain name in the directories.
    EXPECT_EQ(composed("f3dlink", (kDir + "/plain").c_str(), nullptr, 1024, &result),
              kDir + "/plain/f3dlink" + kExt);
    EXPECT_EQ(composed("f3dlink", (kDir + "/ready").c_str(), nullptr, 1024, &result), "");
    // A name that does not fit is not cut into the name of another file.
    EXPECT_EQ(composed("vdblink", list.c_str(), "t", 10, &result), "");
    EXPECT_EQ(result, 0);
}

TEST(PlugInPath, PathListPieces) {
    struct Case {
        const char* list;
        std::vector<std::string> dirs;
    } cases[] = {
        {"a;bb;c", {"bb", "c"}},  // a one-character piece counts only at the end
        {";;dd;;", {"dd"}},      {"", {}}, {"x", {"x"}}, {"ab;", {"ab"}},
    };
    for (const auto& c : cases) {
        PathListReader reader(c.list);
        std::vector<std::string> dirs;
        CharString dir;
        while (reader.next(dir)) dirs.push_back(dir.text());
        EXPECT_EQ(dirs, c.dirs) << c.list;
    }
    std::string longList = "ab;" + std::string(2000, 'd');
    PathListReader reader(longList.c_str());
    CharString dir;
    ASSERT_TRUE(reader.next(dir));
    ASSERT_TRUE(reader.next(dir));
    EXPECT_EQ(dir.length(), 1023);
    std::string huge(60000, 'e');
    PathListReader capped(huge.c_str());
    ASSERT_TRUE(capped.next(dir));
    EXPECT_FALSE(capped.next(dir));  // nothing past 51200 characters is read
}

TEST(PlugInLoader, LoadsBothFromADirectoryWithASuffix) {
    PlugInSet set;
    // Another set of this process may hold the same library already: count from here.
    PlugInSet probe;
    probe.load(2, (kDir + "/ready").c_str(), "t", 1);
    int before = initializeCount(probe.vdb);
    EXPECT_EQ(set.load(3, (kDir + "/ready").c_str(), "t", 1), 3);
    EXPECT_TRUE(set.f3d.ready());
    EXPECT_TRUE(set.vdb.ready());
    EXPECT_NE(set.vdb.exportFrame, nullptr);
    EXPECT_EQ(set.axisMode, 1);
    EXPECT_EQ(initializeCount(set.vdb), before + 1);

    // A second call loads nothing again and only changes the axis mode.
    void* library = set.vdb.library;
    EXPECT_EQ(set.load(3, "/nowhere", "x", 2), 3);
    EXPECT_EQ(set.vdb.library, library);
    EXPECT_EQ(initializeCount(set.vdb), before + 1);
    EXPECT_EQ(set.axisMode, 2);
}

TEST(PlugInLoader, PreparesOnlyTheSelectedPlugIns) {
    std::string list = "/nowhere;" + kDir + "/second";
    PlugInSet set;
    EXPECT_EQ(set.load(1, list.c_str(), "two", 0), 0);  // there is no f3dlink_two
    EXPECT_EQ(set.vdb.library, nullptr);
    EXPECT_EQ(set.load(2, list.c_str(), "two", 0), 2);
    EXPECT_EQ(set.vdb.exportFrame, nullptr);  // optional: ready without it
    EXPECT_EQ(set.load(3, list.c_str(), "two", 0), 2);
}

TEST(PlugInLoader, MissingFilesAndBrokenPlugIns) {
    struct Case {
        const char* pathList;
        const char* suffix;
    } missing[] = {{"", "t"}, {"/nowhere;/neither/", "t"}, {nullptr, "none"}};
    for (const auto& c : missing) {
        PlugInSet set;
        EXPECT_EQ(set.load(3, c.pathList, c.suffix, 0), 0);
        EXPECT_EQ(set.vdb.library, nullptr);
    }
    // With a path list and no suffix the plain name is looked for in the directories only.
    PlugInSet inList;
    EXPECT_EQ(inList.load(3, (kDir + "/ready;" + kDir + "/plain").c_str(), nullptr, 0), 1);

    for (const char* suffix : {"noinit", "norelease"}) {
        PlugInSet set;
        EXPECT_EQ(set.load(2, (kDir + "/broken").c_str(), suffix, 0), 0) << suffix;
        EXPECT_NE(set.vdb.library, nullptr);  // stays loaded
        EXPECT_EQ(set.vdb.initialize, nullptr);
        EXPECT_EQ(set.vdb.getAvailableChannels, nullptr);
        EXPECT_EQ(set.load(2, (kDir + "/broken").c_str(), suffix, 0), 0);  // and never ready
    }
}

}  // namespace
