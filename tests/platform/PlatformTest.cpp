/*
 * Checks the platform calls in separate cases: name matching, directory and file queries, file
 * positions, library loading, locks, events and processor counts. The file cases work in a
 * temporary directory they fill themselves, and listings come back through a callback that gathers
 * entries into a vector. ASSERT stands where later lines depend on the result, EXPECT where the
 * case can go on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/Utf8.h"
#include "support/TempDir.h"

namespace p = osk::platform;

namespace {

TEST(Platform, WildcardMatchTable) {
    struct Row {
        const char* pattern;
        const char* name;
        bool match;
    } rows[] = {
        {"*", "anything", true},
        {"*", "", true},
        {"*.osk", "smoke_0001.osk", true},
        {"*.osk", "smoke_0001.vdb", false},
        {"smoke_????.osk", "smoke_0001.osk", true},
        {"smoke_????.osk", "smoke_001.osk", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"*a", "banana", true},
        {"?", "", false},
        {"**x", "x", true},
        {"abc", "ABC", false},
        {"*.osk", ".osk", true},
        {"f*_*.osk", "fluid__1.osk", true},
    };
    for (const Row& r : rows)
        EXPECT_EQ(p::wildcardMatch(r.pattern, r.name, false), r.match)
            << r.pattern << " " << r.name;
    EXPECT_TRUE(p::wildcardMatch("abc", "ABC", true));
    // A hostile pattern stays fast.
    std::string name(5000, 'a');
    // The name holds no 'b', so the match must fail, and plain backtracking would first try the
    // many ways of placing seven 'a's among 5000.
    EXPECT_FALSE(p::wildcardMatch("*a*a*a*a*a*a*a*b", name.c_str(), false));
}

// `ctx` must point to a vector of strings. The prefix puts the entry's kind into the compared
// text, so a directory reported as a file fails the test.
bool collect(const char* name, bool isDir, void* ctx) {
    static_cast<std::vector<std::string>*>(ctx)->push_back(std::string(isDir ? "d:" : "f:") + name);
    return true;
}

TEST(Platform, DirectoriesAndFiles) {
    osk::test::TempDir dir;
    std::string sub = dir.file("sub");
    EXPECT_EQ(p::createDirectory(sub.c_str()), 0);
    EXPECT_EQ(p::createDirectory(sub.c_str()), 1);
    EXPECT_EQ(p::createDirectory(dir.file("no/such/level").c_str()), -1);
    dir.write("a_0001.osk", "x");
    dir.write("a_0002.osk", "x");
    dir.write("b_0001.vdb", "x");
    EXPECT_TRUE(p::fileExists(dir.file("a_0001.osk").c_str()));
    EXPECT_FALSE(p::fileExists(dir.file("a_0003.osk").c_str()));
    EXPECT_EQ(p::pathKind(sub.c_str()), p::PathKind::directory);
    EXPECT_EQ(p::pathKind(dir.file("b_0001.vdb").c_str()), p::PathKind::file);
    EXPECT_EQ(p::pathKind(dir.file("zzz").c_str()), p::PathKind::missing);

    std::vector<std::string> found;
    ASSERT_TRUE(p::listDirectory(dir.path().c_str(), "a_*.osk", collect, &found));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"f:a_0001.osk", "f:a_0002.osk"}));
    found.clear();
    ASSERT_TRUE(p::listDirectory(dir.path().c_str(), "s*", collect, &found));
    EXPECT_EQ(found, (std::vector<std::string>{"d:sub"}));
    EXPECT_FALSE(p::listDirectory(dir.file("missing").c_str(), "*", collect, &found));
}

TEST(Platform, SixtyFourBitPositions) {
    osk::test::TempDir dir;
    std::string path = dir.write("f.bin", "0123456789");
    std::FILE* f = openFileUtf8(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Eight back from the end of ten bytes is offset 2, which holds '2'; the position is checked
    // first because fgetc moves it.
    EXPECT_TRUE(p::seek64(f, -8, SEEK_END));
    EXPECT_EQ(p::tell64(f), 2);
    EXPECT_EQ(std::fgetc(f), '2');
    std::fclose(f);
}

TEST(Platform, DynamicLibraries) {
    void* lib = p::loadLibrary(OSK_TEST_MODULE_PATH);
    ASSERT_NE(lib, nullptr);
    using Fn = int (*)();
    auto fn = reinterpret_cast<Fn>(p::librarySymbol(lib, "oskTestModuleAnswer"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    EXPECT_EQ(p::librarySymbol(lib, "noSuchEntry"), nullptr);
    // Freed after the last call and lookup, since `fn` points into the library.
    p::freeLibrary(lib);
    EXPECT_EQ(p::loadLibrary("/no/such/library.so"), nullptr);
    EXPECT_EQ(p::loadLibrary(""), nullptr);
    EXPECT_STREQ(p::libraryExtension(), OSK_TEST_LIBRARY_EXTENSION);
}

TEST(Platform, LocksAndEvents) {
    p::RecursiveLock lock;
    lock.lock();
    lock.lock();  // recursive
    // Both unlocks are needed: the pool threads below take this same lock and would block on a
    // hold left here.
    lock.unlock();
    lock.unlock();

    p::Event e;
    EXPECT_FALSE(e.wait(0));
    e.set();
    EXPECT_TRUE(e.wait(0));
    EXPECT_FALSE(e.wait(0));  // auto-reset
    e.set();
    // Discards the pending signal, so the next wait runs out its 20 ms and the worker later meets
    // an unsignalled event.
    e.reset();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(e.wait(20));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(15));

    std::atomic<int> counter{0};
    std::thread worker([&] {
        e.wait(-1);
        counter = 1;
    });
    p::sleepMilliseconds(5);
    // If the worker is not waiting yet, the signal stays set until its wait takes it, so join
    // returns either way.
    e.set();
    worker.join();
    EXPECT_EQ(counter, 1);

    int shared = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < 4; ++t)
        pool.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // `shared` is a plain int, so this lock alone keeps the 4 x 10000 increments from
                // losing updates.
                p::ScopedLock hold(lock);
                ++shared;
            }
        });
    for (auto& th : pool) th.join();
    EXPECT_EQ(shared, 40000);
}

TEST(Platform, ProcessorCount) {
    EXPECT_GE(p::processorCount(true), 1);
    EXPECT_GE(p::processorCount(false), 1);
}

}  // namespace
