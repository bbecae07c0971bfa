// Writes that replace a frame, seen where a POSIX system shows them: a reader in the middle of
// the old frame, a full device (a tmpfs of 64 KiB) and the death of the writing process
// (SIGXFSZ from the file size limit). The old frame stays whole through all of them; a killed
// process leaves its temporary behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "foundations/Log.h"
#include "support/TempDir.h"
#include "writer/ReplacingFixture.h"

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

using osk::test::fillFrame;
using osk::test::namesIn;
using osk::test::OldFrameOnDisk;
using osk::test::readFile;
using osk::test::TempDir;

namespace {

TEST(WriterReplace, AReaderInTheMiddleOfTheOldFrameReadsItWhole) {
    OldFrameOnDisk f;
    ASSERT_FALSE(f.oldBytes.empty());
    std::ifstream reader(f.path, std::ios::binary);
    std::vector<char> head(16);
    reader.read(head.data(), 16);
    ASSERT_EQ(writeCacheFile(f.newer, f.path.c_str(), 0), 0);
    std::string rest((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string(head.data(), 16) + rest, f.oldBytes);
    EXPECT_NE(readFile(f.path), f.oldBytes);
}

// Runs `work` in a child process and returns its wait status.
template <class Work>
int inChild(Work work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(work());
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

constexpr int kCannotMount = 77;

// A mount namespace of the child's own, so that the mount ends with it; without the privilege
// for that, a user namespace in which the child is root.
bool privateMounts() {
    if (unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = getuid();
        const gid_t gid = getgid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    return mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A device of 64 KiB that holds the old frame but not the new one beside it.
TEST(WriterReplace, AFullDeviceLeavesTheOldFrame) {
    TempDir dir;
    const std::string device = dir.file("device");
    ASSERT_EQ(osk::platform::createDirectory(device.c_str()), 0);
    const std::string path = device + "/smoke_0001.osk";
    const std::string logPath = dir.file("log.txt");
    const int status = inChild([&] {
        if (!privateMounts() || mount("tmpfs", device.c_str(), "tmpfs", 0, "size=64k") != 0)
            return kCannotMount;
        MirelanFrameData older, newer;
        fillFrame(older, 1, 10);
        fillFrame(newer, 2, 100000);  // 400 KB
        if (writeCacheFile(older, path.c_str(), 0) != 0) return 1;
        const std::string oldBytes = readFile(path);
        setLogPath(logPath.c_str(), true);
        if (writeCacheFile(newer, path.c_str(), 0) != 10) return 2;
        if (readFile(path) != oldBytes) return 3;
        if (namesIn(device) != std::vector<std::string>{"smoke_0001.osk"}) return 4;
        MirelanFrameData back;
        if (back.ImportOsk(path.c_str(), true, false) != 0 || back.frameNumber != 1) return 5;
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(osk::test::readTextFile(logPath).find("WriteCacheData failed"), std::string::npos);
}

// The file size limit kills the writing process (SIGXFSZ) in the middle of the new frame.
TEST(WriterReplace, AProcessKilledMidWriteLeavesTheOldFrame) {
    OldFrameOnDisk f(100000);
    ASSERT_FALSE(f.oldBytes.empty());
    const int status = inChild([&] {
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit = {64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
        writeCacheFile(f.newer, f.path.c_str(), 0);
        return 2;  // not reached: the write goes past the limit
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    EXPECT_EQ(readFile(f.path), f.oldBytes);
    MirelanFrameData back;
    ASSERT_EQ(back.ImportOsk(f.path.c_str(), true, false), 0);
    EXPECT_EQ(back.frameNumber, 1);
}

}  // namespace
