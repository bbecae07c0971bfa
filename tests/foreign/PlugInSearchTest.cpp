// Where plug-ins are found when the host gives no path list: $OSKLOADER_PLUGINS, then the folder
// installed next to the module that holds the library (this test program), then the build
// tree; never the current directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foreign/PlugInLoader.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

const std::string kDir = OSK_TEST_PLUGIN_DIR;
const std::string kExt = osk::platform::libraryExtension();

void setVariable(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv((std::string(name) + "=" + value).c_str());
#else
    if (value.empty())
        unsetenv(name);
    else
        setenv(name, value.c_str(), 1);
#endif
}

// Sets an environment variable for one scope ("" removes it), then puts back what was there.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        old_ = old ? old : "";
        setVariable(name, value);
    }
    ~ScopedVariable() { setVariable(name_, old_); }

private:
    const char* name_;
    std::string old_;
};

// Runs in another current directory for one scope.
class ScopedCurrentDirectory {
public:
    explicit ScopedCurrentDirectory(const std::string& dir) : old_(fs::current_path()) {
        fs::current_path(fs::u8path(dir));
    }
    ~ScopedCurrentDirectory() { fs::current_path(old_); }

private:
    fs::path old_;
};

TEST(PlugInSearch, EnvironmentBeforeTheInstalledFolderAndAnExplicitListAlone) {
    ScopedVariable none("OSKLOADER_PLUGINS", "");
    {
        // Only the installed folder holds vdblink_two with ExportFrame.
        PlugInSet set;
        EXPECT_EQ(set.load(2, nullptr, "two", 0), 2);
        EXPECT_NE(set.vdb.exportFrame, nullptr);
    }
    {
        // The one in "second" has none: named by the environment, it comes first.
        ScopedVariable env("OSKLOADER_PLUGINS", "/nowhere;" + kDir + "/second");
        PlugInSet set;
        EXPECT_EQ(set.load(2, nullptr, "two", 0), 2);
        EXPECT_EQ(set.vdb.exportFrame, nullptr);

        // Without a suffix the plain name is looked for there too.
        ScopedVariable plain("OSKLOADER_PLUGINS", kDir + "/plain");
        PlugInSet f3d;
        EXPECT_EQ(f3d.load(1, nullptr, nullptr, 0), 1);
        // An explicit list is searched alone.
        PlugInSet listed;
        EXPECT_EQ(listed.load(3, (kDir + "/ready").c_str(), "two", 0), 0);
    }
}

TEST(PlugInSearch, PlugInsInTheCurrentDirectoryAreNeverLoaded) {
    ScopedVariable none("OSKLOADER_PLUGINS", "");
    osk::test::TempDir dir;
    const std::string planted = kDir + "/planted/vdblink_planted" + kExt;
    const std::string name = "vdblink_planted" + kExt;
    fs::create_directories(fs::u8path(dir.file("work")));
    fs::create_directories(fs::u8path(dir.file("plugins/vdblink")));
    fs::copy_file(fs::u8path(planted), fs::u8path(dir.file("work/" + name)));
    fs::copy_file(fs::u8path(planted), fs::u8path(dir.file("plugins/vdblink/" + name)));
    ScopedCurrentDirectory cd(dir.file("work"));
    PlugInSet set;
    EXPECT_EQ(set.load(2, nullptr, "planted", 0), 0);
    EXPECT_EQ(set.vdb.library, nullptr);
}

#ifdef _WIN32
TEST(PlugInSearch, ABareNameIsFoundInTheFolderOfTheModule) {
    ScopedVariable none("OSKLOADER_PLUGINS", "");
    osk::test::TempDir dir;
    ScopedCurrentDirectory cd(dir.path());
    PlugInSet set;
    EXPECT_EQ(set.load(2, nullptr, "beside", 0), 2);
}
#endif

}  // namespace
