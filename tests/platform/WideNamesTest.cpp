// Names beyond ASCII through every call that takes or returns one. On Windows these go through
// the wide-character calls (_wfopen, _waccess, FindFirstFileW, CreateDirectoryW, LoadLibraryW),
// so a fault in either conversion shows as a name that is written and not found again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SortedListing.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"
#include "support/TempDir.h"

namespace p = osk::platform;

namespace {

// Latin with accents (two bytes), CJK (three bytes) and an emoji (four bytes, a surrogate pair).
const std::string kName =
    "donn\xC3\xA9"
    "es_\xE6\x97\xA5\xE6\x9C\xAC_\xF0\x9F\x8C\x8A";

TEST(WideNames, FilesDirectoriesAndListingsAgree) {
    osk::test::TempDir dir;
    // Written by the standard library's own conversion, read back through ours.
    std::string file = dir.write(kName + ".osk", "frame");
    std::FILE* f = openFileUtf8(file.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof(bytes), f), 5u);
    std::fclose(f);
    EXPECT_STREQ(bytes, "frame");

    EXPECT_TRUE(p::fileExists(file.c_str()));
    EXPECT_EQ(p::pathKind(file.c_str()), p::PathKind::file);

    std::string sub = dir.file(kName);
    EXPECT_EQ(p::createDirectory(sub.c_str()), 0);
    EXPECT_EQ(p::createDirectory(sub.c_str()), 1);
    EXPECT_EQ(p::pathKind(sub.c_str()), p::PathKind::directory);

    // Written through ours, read by the standard library.
    std::string inner = sub + p::pathSeparator() + "\xC3\xA9t\xC3\xA9.bin";
    f = openFileUtf8(inner.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("summer", f);
    std::fclose(f);
    EXPECT_EQ(osk::test::readFile(inner), "summer");

    EXPECT_EQ(osk::test::sortedListing(dir.path(), "donn*"),
              (std::vector<std::string>{kName, kName + ".osk"}));
    EXPECT_EQ(osk::test::sortedListing(sub, "*.bin"),
              std::vector<std::string>{"\xC3\xA9t\xC3\xA9.bin"});
}

TEST(WideNames, LibraryLoadsByItsNonAsciiName) {
    osk::test::TempDir dir;
    std::string copy =
        dir.write(kName + p::libraryExtension(), osk::test::readFile(OSK_TEST_MODULE_PATH));
    void* lib = p::loadLibrary(copy.c_str());
    ASSERT_NE(lib, nullptr);
    auto fn = reinterpret_cast<int (*)()>(p::librarySymbol(lib, "oskTestModuleAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    p::freeLibrary(lib);
}

}  // namespace
