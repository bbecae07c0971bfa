// Running `osk` in the test process, and the small sample sequence the tool tests share.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace osk {
namespace test {

struct Outcome {
    int status;
    std::string out, err;
};

// Runs `osk args...` in this process with std::cout and std::cerr caught.
Outcome runTool(std::vector<std::string> args);

// The lines of a text, without their line ends.
std::vector<std::string> lines(const std::string& text);

// True when `text` holds `part`.
inline bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Where the payload of channel k's grid record begins in a frame the writer wrote (the tag
// stream opens with tags 1, 2 and 3), and its length in words.
std::size_t recordPayload(const std::string& bytes, int k, std::int32_t& words);

// Replaces n bytes from `at` with bytes no record holds there.
void overwrite(std::string& bytes, std::size_t at, std::size_t n);

// One sample sequence for a whole suite: 3 frames of 8 x 12 x 8 cells in dir()/seq.
class SampleSequence : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static const TempDir& dir() { return *dir_; }
    // dir()/seq/smoke_000n.osk
    static std::string frame(int n);
    static std::string pattern() { return dir_->path() + "/seq/smoke_####.osk"; }
    // A copy of frame 1 with `edit` applied to its bytes.
    static std::string damaged(const std::string& name, void (*edit)(std::string&));

private:
    static TempDir* dir_;
};

}  // namespace test
}  // namespace osk
