/*
 * Checks where formatted messages end up: a leading '#' sends a message to the debug output, and a
 * log path, when set, has messages appended to that file with the '#' removed. The path is
 * process-wide state, so tests that set one clear it again before they finish, and the file is
 * read after that. DebugCapture collects what reaches the debug output while it is in scope. The
 * first test needs to run before other logging to show that a null format creates no lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundations/Log.h"
#include "platform/Platform.h"
#include "support/DebugCapture.h"
#include "support/TempDir.h"

namespace {

// Runs first in this executable: a null format creates nothing.
TEST(Log, NullFormatDoesNothing) {
    // Comparing with the earlier state keeps the test valid even if something has logged before
    // it.
    bool before = osk::logLockCreated();
    logMessage(nullptr);
    EXPECT_EQ(osk::logLockCreated(), before);
}

TEST(Log, HashMessagesReachTheDebugOutputOnly) {
    osk::test::TempDir dir;
    setLogPath("", false);
    osk::test::DebugCapture capture;
    logMessage("#bad particles found in group %s, count:%d\n", "splash", 3);
    logMessage("[ERROR] iArray SetSize() overflow!\n");
    // The second message has no '#', and with an empty path it has nowhere to go.
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"#bad particles found in group splash, count:3\n"});
    EXPECT_TRUE(osk::logLockCreated());
}

TEST(Log, WithALogPathEveryMessageIsAppended) {
    osk::test::TempDir dir;
    std::string path = dir.file("osk.log");
    dir.write("osk.log", "old contents\n");
    // Passing true empties an existing file, and the return value is the stored path.
    EXPECT_STREQ(setLogPath(path.c_str(), true), path.c_str());
    EXPECT_EQ(osk::test::readTextFile(path), "");  // truncated
    osk::test::DebugCapture capture;
    logMessage("[ERROR] iArray SetSize() overflow!\n");
    logMessage("#job of %s did not exit properly\n", "MTJob");
    setLogPath("", false);
    logMessage("not written\n");
    EXPECT_EQ(osk::test::readTextFile(path),
              "[ERROR] iArray SetSize() overflow!\njob of MTJob did not exit properly\n");
    EXPECT_EQ(capture.all(), "#job of MTJob did not exit properly\n");
}

TEST(Log, LongMessagesAreCutOnlyForTheDebugOutput) {
    osk::test::TempDir dir;
    std::string path = dir.file("long.log");
    setLogPath(path.c_str(), true);
    osk::test::DebugCapture capture;
    std::string body(2000, 'm');
    // The '#' and 2000 characters make 2001, cut to 1023 for the debug output. The debugPrint call
    // below makes 6000, cut to 4095, and never reaches the file.
    logMessage("#%s", body.c_str());
    debugPrint("%s%s%s", body.c_str(), body.c_str(), body.c_str());
    setLogPath("", false);
    auto messages = capture.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].size(), 1023u);
    EXPECT_EQ(messages[0][0], '#');
    EXPECT_EQ(messages[1].size(), 4095u);
    EXPECT_EQ(osk::test::readTextFile(path), body);  // the file copy is whole, without '#'
}

TEST(Log, PathIsCutTo511Characters) {
    std::string longPath(700, 'p');
    // 700 characters go in and the returned path shows how many were kept. The path is cleared
    // next so that later tests don't log to this name.
    EXPECT_EQ(std::string(setLogPath(longPath.c_str(), false)).size(), 511u);
    setLogPath("", false);
}

TEST(Log, LinesOfSeveralThreadsNeverInterleave) {
    osk::test::TempDir dir;
    std::string path = dir.file("threads.log");
    setLogPath(path.c_str(), true);
    osk::test::DebugCapture capture;
    // Each line is 100 equal letters and a newline in the file, so the whole file must be 8 * 200
    // * 101 = 161600 bytes.
    const int threads = 8, perThread = 200;
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            while (!go) std::this_thread::yield();
            std::string line(100, static_cast<char>('a' + t));
            for (int i = 0; i < perThread; ++i) logMessage("#%s\n", line.c_str());
        });
    // The threads spin until this is set, so they start logging together and compete for the log.
    go = true;
    for (auto& th : pool) th.join();
    setLogPath("", false);
    std::string text = osk::test::readTextFile(path);
    ASSERT_EQ(text.size(), static_cast<std::size_t>(threads * perThread * 101));
    for (std::size_t at = 0; at < text.size(); at += 101) {
        // The first character that differs from the one at the line's start must be its newline,
        // 100 places on. A letter from another thread would be found earlier.
        ASSERT_EQ(text.find_first_not_of(text[at], at), at + 100) << at;
        ASSERT_EQ(text[at + 100], '\n');
    }
    EXPECT_EQ(capture.messages().size(), static_cast<std::size_t>(threads * perThread));
}

}  // namespace
