/*
 * Checks how enumerateFrameFiles turns a name or a # pattern into calls of a visitor's onFile, and
 * how the visitors choose, copy or move what they are offered. Most cases write a few files into a
 * temporary directory, run a Recorder over them in mode 0, 1 or 2 and compare the names it
 * collected. Whether the visitor sets bestFile matters to the control flow: while it stays empty,
 * an .osk pattern gets a second pass. The last case calls onFile directly and needs no files.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "naming/FrameFiles.h"
#include "platform/Platform.h"
#include "support/TempDir.h"

namespace {

using osk::test::TempDir;

// Records the names (relative to the directory) it is offered; chooses nothing unless asked.
class Recorder : public MirelanEnum::EnumFiles {
public:
    // The directory must be given with its trailing slash; otherwise the recorded names would
    // begin with one.
    explicit Recorder(const std::string& dir, bool choose = false) : dir_(dir), choose_(choose) {}
    // Records each offer before deciding, so calls also holds names that are not chosen. Without
    // choose the base class is bypassed and bestFile stays as it was, which lets the second pass
    // run. A path outside the directory is recorded in full.
    int onFile(const char* path) override {
        std::string p = path;
        calls.push_back(p.compare(0, dir_.size(), dir_) == 0 ? p.substr(dir_.size()) : p);
        return choose_ ? EnumFiles::onFile(path) : 0;
    }
    // Calls of one pass come in listing order; compare them as sets.
    std::vector<std::string> sorted(size_t from, size_t to) const {
        // Takes the half-open range from..to, so sorted(0, 3) and sorted(3, 5) separate a first
        // pass of three calls from a second of two. The caller must make sure that calls holds at
        // least that many entries.
        std::vector<std::string> v(calls.begin() + from, calls.begin() + to);
        std::sort(v.begin(), v.end());
        return v;
    }
    std::vector<std::string> calls;

private:
    std::string dir_;
    bool choose_;
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty directory.
class FrameFiles : public ::testing::Test {
protected:
    void make(std::initializer_list<const char*> names) {
        for (const char* n : names) dir.write(n, "x");
    }
    std::string in(const char* name) const { return dir.path() + "/" + name; }
    TempDir dir;
};

TEST_F(FrameFiles, PlainNameGivesOneCallWithTheNameAsGiven) {
    make({"smoke_1.osk", "smoke_2.osk"});
    Recorder r(dir.path() + "/");
    EXPECT_EQ(enumerateFrameFiles(r, in("smoke_1.osk").c_str(), 1), 1);
    EXPECT_EQ(r.calls, std::vector<std::string>{"smoke_1.osk"});

    Recorder wild(dir.path() + "/");
    // No file has this name, but the asterisk matches two that exist, so the name counts as
    // present and is offered once, unexpanded. The recorder chooses nothing here, so bestFile is
    // set by the enumeration itself.
    EXPECT_EQ(enumerateFrameFiles(wild, in("smoke_*.osk").c_str(), 1), 1);
    EXPECT_EQ(wild.calls, std::vector<std::string>{"smoke_*.osk"});
    EXPECT_EQ(std::string(wild.bestFile), in("smoke_*.osk"));

    Recorder missing(dir.path() + "/");
    // A name that matches nothing gives 0 without a call to the visitor, and so does a null name.
    EXPECT_EQ(enumerateFrameFiles(missing, in("none.osk").c_str(), 1), 0);
    EXPECT_TRUE(missing.calls.empty());
    EXPECT_EQ(enumerateFrameFiles(missing, nullptr, 1), 0);
}

TEST_F(FrameFiles, PatternModeOneAcceptsExactNamesThenUnpaddedOsk) {
    // The four # signs ask for numbers padded to four digits: smoke_0001 fits and smoke_1 does
    // not. other.osk and the upper-case SMOKE_0003.osk fit in neither pass.
    make({"smoke_0001.osk", "smoke_0002.osk", "smoke_1.osk", "other.osk", "SMOKE_0003.osk",
          "smoke_.osk"});
    Recorder r(dir.path() + "/");
    EXPECT_EQ(enumerateFrameFiles(r, in("smoke_####.osk").c_str(), 1), 1);
    // First pass: the padded names and the name without number; second pass (bestFile stayed
    // empty): the unpadded name, and again the name without number.
    ASSERT_EQ(r.calls.size(), 5u);
    EXPECT_EQ(r.sorted(0, 3),
              (std::vector<std::string>{"smoke_.osk", "smoke_0001.osk", "smoke_0002.osk"}));
    EXPECT_EQ(r.sorted(3, 5), (std::vector<std::string>{"smoke_.osk", "smoke_1.osk"}));

    // A visitor that chooses a file suppresses the second pass.
    Recorder chooser(dir.path() + "/", true);
    chooser.exactFrame = false;
    // With exactFrame off, the nearest frame wins: smoke_0002 is at distance 0 and smoke_0001 at
    // 1. bestFile is therefore set after the first pass, and the count stays at its three calls.
    chooser.targetFrame = 2;
    EXPECT_EQ(enumerateFrameFiles(chooser, in("smoke_####.osk").c_str(), 1), 1);
    EXPECT_EQ(chooser.calls.size(), 3u);
    EXPECT_EQ(std::string(chooser.bestFile), in("smoke_0002.osk"));
}

// bestFile stays empty here as well, yet smoke_1.vdb is not offered: the pass for unpadded names
// belongs to .osk patterns.
TEST_F(FrameFiles, NoSecondPassForOtherExtensions) {
    make({"smoke_0001.vdb", "smoke_1.vdb"});
    Recorder r(dir.path() + "/");
    EXPECT_EQ(enumerateFrameFiles(r, in("smoke_####.vdb").c_str(), 1), 1);
    EXPECT_EQ(r.calls, std::vector<std::string>{"smoke_0001.vdb"});
}

TEST_F(FrameFiles, ModeZeroOffersEverythingTheWildcardLists) {
    make({"smoke_0001.osk", "smoke_x.osk", "other.osk", ".hidden_1.osk", "..hidden_2.osk"});
    Recorder r(dir.path() + "/");
    // The extension still limits the listing: no .vdb file exists, so the result is 0. The same
    // recorder is used for the next call, and the list checked below has room for no call from
    // this one.
    EXPECT_EQ(enumerateFrameFiles(r, in("smoke_####.vdb").c_str(), 0), 0);
    EXPECT_EQ(enumerateFrameFiles(r, in("smoke_####.osk").c_str(), 0), 1);
    // Both passes offer every listed entry (the visitor chose nothing).
    EXPECT_EQ(r.sorted(0, r.calls.size()),
              (std::vector<std::string>{"smoke_0001.osk", "smoke_0001.osk", "smoke_x.osk",
                                        "smoke_x.osk"}));

    Recorder all(dir.path() + "/");
    // The # becomes a wildcard too, so the pattern lists every .osk name. Four names in each of
    // two passes make the eight calls.
    EXPECT_EQ(enumerateFrameFiles(all, in("#*.osk").c_str(), 0), 1);
    // ".." names are skipped, "." names kept.
    std::vector<std::string> once{".hidden_1.osk", "other.osk", "smoke_0001.osk", "smoke_x.osk"};
    ASSERT_EQ(all.calls.size(), 8u);
    EXPECT_EQ(all.sorted(0, 4), once);
    EXPECT_EQ(all.sorted(4, 8), once);
}

// Mode 2 puts the target frame into the pattern, so 7 in four places becomes smoke_0007.osk, and
// smoke_0008.osk is never offered.
TEST_F(FrameFiles, ModeTwoListsTheTargetFrameOnly) {
    make({"smoke_0007.osk", "smoke_0008.osk"});
    Recorder r(dir.path() + "/", true);
    r.targetFrame = 7;
    EXPECT_EQ(enumerateFrameFiles(r, in("smoke_####.osk").c_str(), 2), 1);
    EXPECT_EQ(r.calls, std::vector<std::string>{"smoke_0007.osk"});
    EXPECT_EQ(r.bestFrame, 7);

    Recorder none(dir.path() + "/");
    none.targetFrame = 9;
    // The result is 1 although frame 9 does not exist and nothing was offered. In this mode the
    // result does not tell whether a file was found; the calls or bestFile do.
    EXPECT_EQ(enumerateFrameFiles(none, in("smoke_####.osk").c_str(), 2), 1);
    EXPECT_TRUE(none.calls.empty());
    EXPECT_EQ(enumerateFrameFiles(none, in("smoke_####.osk").c_str(), 1), 1);
    EXPECT_EQ(enumerateFrameFiles(none, (dir.path() + "/missing/a_#.osk").c_str(), 1), 0);
    EXPECT_EQ(enumerateFrameFiles(none, (dir.path() + "/missing/a_#.osk").c_str(), 0), 0);
    // A missing directory gives 0 in modes 1 and 0, but 1 in mode 2.
    EXPECT_EQ(enumerateFrameFiles(none, (dir.path() + "/missing/a_#.osk").c_str(), 2), 1);
}

// MoveFiles acts on each file as it is offered. It puts the frame number, without padding, in
// place of <frame>, so smoke_0001.osk becomes f1.osk, and it creates the missing directories. The
// second argument selects copying (true) or moving (false).
TEST_F(FrameFiles, MoveFilesRenumbersASequenceIntoNewDirectories) {
    make({"smoke_0001.osk", "smoke_0002.osk", "smoke_.osk"});
    std::string target = dir.path() + "/new/deep/f<frame>.osk";
    MirelanEnum::MoveFiles copy(target.c_str(), true);
    EXPECT_EQ(enumerateFrameFiles(copy, in("smoke_####.osk").c_str(), 1), 1);
    EXPECT_EQ(osk::test::readFile(dir.path() + "/new/deep/f1.osk"), "x");
    EXPECT_EQ(osk::test::readFile(in("smoke_0001.osk")), "x");  // copied, still there

    // The copy has already created f2.osk with the content "x". New content in the source shows
    // that the move replaces an existing target.
    dir.write("smoke_0002.osk", "moved");
    MirelanEnum::MoveFiles move(target.c_str(), false);
    EXPECT_EQ(enumerateFrameFiles(move, in("smoke_####.osk").c_str(), 1), 1);
    EXPECT_EQ(osk::test::readFile(dir.path() + "/new/deep/f2.osk"), "moved");  // replaced
    EXPECT_FALSE(osk::platform::fileExists(in("smoke_0002.osk").c_str()));
    EXPECT_TRUE(osk::platform::fileExists(in("smoke_.osk").c_str()));  // no number: left
}

TEST(EnumFilesChoice, NearestAndExactFrames) {
    // The target is 10. Frame 7 is at distance 3, 12 at 2 and 9 at 1, so each replaces the one
    // before. 11 is also at distance 1, and a tie keeps the earlier file. a.osk has no number and
    // changes nothing.
    MirelanEnum::EnumFiles nearest(10, false);
    const char* order[] = {"a_7.osk", "a_12.osk", "a_9.osk", "a_11.osk", "a.osk"};
    const char* chosen[] = {"a_7.osk", "a_12.osk", "a_9.osk", "a_9.osk", "a_9.osk"};
    for (int i = 0; i < 5; ++i) {
        nearest.onFile(order[i]);
        EXPECT_EQ(std::string(nearest.bestFile), chosen[i]) << order[i];
    }
    EXPECT_EQ(nearest.bestFrame, 9);

    MirelanEnum::EnumFiles exact(10, true);
    // onFile returns the number it read from the name even when it does not choose the file, so
    // the result is no sign of a choice.
    EXPECT_EQ(exact.onFile("a_7.osk"), 7);
    EXPECT_EQ(exact.bestFile.length(), 0);
    exact.onFile("x/a_10.osk");
    // A second file with the exact frame does not replace the first.
    exact.onFile("y/a_10.osk");
    EXPECT_EQ(std::string(exact.bestFile), "x/a_10.osk");

    // The distance from 2147483646 to -2000000000 is 4147483646, more than an int holds. Wrapped
    // to 32 bits it would be negative and look nearer than frame 5, whose distance is 2147483641.
    MirelanEnum::EnumFiles far(INT_MAX - 1, false);  // distances do not overflow
    far.onFile("a_-2000000000.osk");
    far.onFile("a_5.osk");
    EXPECT_EQ(far.bestFrame, 5);
}

}  // namespace
