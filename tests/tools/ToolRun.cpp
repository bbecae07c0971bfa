/*
 * Runs the osk commands inside the test process and prepares the frames that tool tests work on. A
 * call swaps the buffers of std::cout and std::cerr for string streams, hands the arguments to
 * runOsk and restores the buffers before it returns. The suite set-up uses the same route to write
 * its sample sequence, and its directory pointer is valid only between set-up and tear-down.
 */
#include "tests/tools/ToolRun.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "tools/osk/Commands.h"

namespace osk {
namespace test {

Outcome runTool(std::vector<std::string> args) {
    args.insert(args.begin(), "osk");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    std::ostringstream out, err;
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    int status = osktool::runOsk(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {status, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::size_t recordPayload(const std::string& bytes, int k, std::int32_t& words) {
    // 64 bytes up to tag 3, then its tag and four words: the records begin at byte 84.
    std::size_t at = 4 + 8 + 52 + 4 + 16;
    // Each record has a head of two words, channel and length in words. A length of 10 at byte 84
    // leads to the next head at 84 + 8 + 40 = 132. Channel k must be present, as only a match ends
    // the loop.
    for (;;) {
        std::int32_t head[2];
        std::memcpy(head, bytes.data() + at, 8);
        words = head[1];
        if (head[0] == k) return at + 8;
        at += 8 + 4 * std::size_t(head[1]);
    }
}

void overwrite(std::string& bytes, std::size_t at, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(0x5A + i);
}

TempDir* SampleSequence::dir_ = nullptr;

void SampleSequence::SetUpTestSuite() {
    dir_ = new TempDir;
    Outcome r = runTool({"sample", dir_->path() + "/seq", "--frames", "3", "--size", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
}

void SampleSequence::TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
}

std::string SampleSequence::frame(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "/seq/smoke_%04d.osk", n);
    return dir_->path() + name;
}

std::string SampleSequence::damaged(const std::string& name, void (*edit)(std::string&)) {
    std::string bytes = readFile(frame(1));
    edit(bytes);
    return dir_->write(name, bytes);
}

}  // namespace test
}  // namespace osk
