// Windows rules of the platform calls: both separators, drive and share roots, the path limit,
// searches that match long names only and ignore letter case as the file system does, real
// thread handles, and debug output that reaches the debugger.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "SortedListing.h"
#include "foundations/Log.h"
#include "platform/Platform.h"
#include "support/TempDir.h"

namespace p = osk::platform;

namespace {

TEST(Win32Platform, RootsAndSeparators) {
    struct Row {
        const char* path;
        std::size_t root;
    } rows[] = {
        {"C:\\cache\\smoke", 3},
        {"c:/cache", 3},
        {"C:", 2},
        {"C:smoke", 2},
        {"\\\\server\\share\\cache", 9},
        {"//server/share", 9},
        {"\\\\server", 8},
        {"\\cache", 1},
        {"/cache", 1},
        {"cache\\smoke", 0},
        {"", 0},
        {"1:\\x", 0},
    };
    for (const Row& r : rows) EXPECT_EQ(p::pathRootLength(r.path), r.root) << r.path;
    EXPECT_EQ(p::pathSeparator(), '\\');
    EXPECT_TRUE(p::isPathSeparator('/'));
    EXPECT_TRUE(p::isPathSeparator('\\'));
    EXPECT_FALSE(p::isPathSeparator(':'));
    EXPECT_EQ(p::pathLengthLimit(), 260);
}

TEST(Win32Platform, InvalidNamesAreToldApart) {
    osk::test::TempDir dir;
    EXPECT_EQ(p::createDirectory((dir.path() + "\\bad<name>").c_str()), -2);
    EXPECT_EQ(p::createDirectory((dir.path() + "/no/such/level").c_str()), -1);
    EXPECT_EQ(p::createDirectory((dir.path() + "/forward").c_str()), 0);
    EXPECT_EQ(p::pathKind((dir.path() + "\\forward").c_str()), p::PathKind::directory);
}

TEST(Win32Platform, SearchMatchesLongNamesIgnoringCase) {
    osk::test::TempDir dir;
    dir.write("SMOKE_0001.OSK", "x");
    dir.write("smoke_0002.osk", "x");
    // Its short name, SMOKE_~1.OSK, matches "*.osk"; the long name does not.
    dir.write("smoke_0003.oskbackup", "x");
    EXPECT_EQ(osk::test::sortedListing(dir.path(), "smoke_*.osk"),
              (std::vector<std::string>{"SMOKE_0001.OSK", "smoke_0002.osk"}));
    bool readable = false;
    EXPECT_TRUE(osk::test::sortedListing(dir.path(), "*.vdb", &readable).empty());
    EXPECT_TRUE(readable);
    EXPECT_TRUE(osk::test::sortedListing(dir.path() + "\\missing", "*", &readable).empty());
    EXPECT_FALSE(readable);
}

TEST(Win32Platform, ThreadHandlesAreRealHandles) {
    p::ThreadHandle a = p::currentThreadHandle();
    p::ThreadHandle b = p::currentThreadHandle();
    EXPECT_NE(a, 0u);
    // Each call duplicates the pseudo handle into a handle of its own.
    EXPECT_NE(a, b);
    p::closeThreadHandle(a);
    p::closeThreadHandle(b);
}

// The DLL loads with nothing beside it but the system's DLLs (libstdc++, libgcc, winpthread and
// zlib are inside) and its exports resolve by their plain names.
TEST(Win32Platform, TheDllLoadsAloneAndExportsPlainNames) {
    void* lib = p::loadLibrary(OSK_LIBRARY_PATH);
    ASSERT_NE(lib, nullptr);
    auto version =
        reinterpret_cast<unsigned (*)()>(p::librarySymbol(lib, "MirelanSDKGetVersionNumber"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version(), 0x30400u);
    EXPECT_EQ(p::librarySymbol(lib, "_MirelanSDKGetVersionNumber@0"), nullptr);
    p::freeLibrary(lib);
}

// What OutputDebugString hands a debugger: it raises DBG_PRINTEXCEPTION_C (the narrow text) or
// DBG_PRINTEXCEPTION_WIDE_C (both texts), which a vectored handler sees before anyone else.
constexpr DWORD kPrintException = 0x40010006;      // DBG_PRINTEXCEPTION_C
constexpr DWORD kPrintExceptionWide = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C
std::string gDebugText;

LONG CALLBACK catchDebugText(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* r = info->ExceptionRecord;
    const char* text = nullptr;
    ULONG_PTR length = 0;
    if (r->ExceptionCode == kPrintException && r->NumberParameters >= 2) {
        length = r->ExceptionInformation[0];
        text = reinterpret_cast<const char*>(r->ExceptionInformation[1]);
    } else if (r->ExceptionCode == kPrintExceptionWide && r->NumberParameters >= 4) {
        length = r->ExceptionInformation[2];
        text = reinterpret_cast<const char*>(r->ExceptionInformation[3]);
    }
    if (text && length > 0) gDebugText.append(text, strnlen(text, length));
    return EXCEPTION_CONTINUE_SEARCH;
}

// Also checked from outside by the test DebugOutputReachesTheDebugger, which runs this test
// with wine's debug-string channel on and looks for the text in what wine prints.
TEST(Win32Platform, DebugOutputGoesToTheDebugger) {
    gDebugText.clear();
    void* handler = AddVectoredExceptionHandler(1, catchDebugText);
    ASSERT_NE(handler, nullptr);
    logMessage("#oskloader debug output %d reaches the debugger\n", 42);
    logMessage("this line is for the log alone\n");
    RemoveVectoredExceptionHandler(handler);
    EXPECT_NE(gDebugText.find("#oskloader debug output 42 reaches the debugger\n"),
              std::string::npos);
    EXPECT_EQ(gDebugText.find("for the log alone"), std::string::npos);
}

}  // namespace
