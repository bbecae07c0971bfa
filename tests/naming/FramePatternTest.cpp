/*
 * Tables of inputs and expected results pin down how a frame number is written into a file name
 * and read back out of one. Formatting replaces placeholders in the file name part of a pattern,
 * detection reports whether a string holds a placeholder, and reading takes the number from a
 * finished name. INT_MAX and INT_MIN are not ordinary frames here: INT_MAX formats as a caller's
 * text and is also the result when no number is found, while INT_MIN formats as nothing.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "naming/FramePattern.h"
#include "naming/PathParts.h"

namespace {

struct FormatCase {
    const char* pattern;
    int frame;
    // Used only when the frame is INT_MAX: it replaces each placeholder, cut to 15 characters, and
    // null counts as empty.
    const char* text;
    const char* expected;
};

TEST(FramePattern, FormatsEveryPlaceholderForm) {
    // The width is a minimum, so four '#' turn 7 into 0007 but leave 12345 whole. A minus sign
    // takes one place of the width: -3 in %04d gives -003.
    const FormatCase cases[] = {
        {"/cache/smoke_####.osk", 7, "", "/cache/smoke_0007.osk"},
        {"/cache/smoke_####.osk", 12345, "", "/cache/smoke_12345.osk"},
        {"smoke_%04d.osk", -3, "", "smoke_-003.osk"},
        {"smoke_%4d.osk", -3, "", "smoke_  -3.osk"},
        {"smoke_%d.osk", 42, "", "smoke_42.osk"},
        {"smoke_%I_%D_%i.osk", 5, "", "smoke_5_5_5.osk"},
        {"a_<frame05>.osk", 42, "", "a_00042.osk"},
        {"a_<frame>.osk", 42, "", "a_42.osk"},
        {"a_<frame4>.osk", 42, "", "a_  42.osk"},
        {"a_<frames>.osk", 42, "", "a_<frames>.osk"},
        {"a_%u.osk", -1, "", "a_4294967295.osk"},
        {"a_%05U.osk", 7, "", "a_00007.osk"},
        {"a_%d_#.osk", INT_MAX, "*", "a_*_*.osk"},
        {"a_%%d_#.osk", 5, "", "a_%%d_5.osk"},
        {"a_%x_#.osk", 5, "", "a_%x_5.osk"},          // an incomplete '%' is ordinary
        {"a<#b_#.osk", 5, "", "a<#b_5.osk"},          // the character after '<' is passed over
        {"cache#/a_#.osk", 5, "", "cache#/a_5.osk"},  // the directory is never touched
        {"c\\d#\\a_#.osk", 5, "", "c\\d#\\a_5.osk"},
        {"##############", 7, "", "000000000007"},  // 14 '#' count as 12
        {"a_%099d.osk", 7, "", "a_000000000007.osk"},
        {"a_%d_<frame>_#.osk", INT_MIN, "", "a___.osk"},
        {"a_#.osk", INT_MAX, "0123456789abcdefXYZ", "a_0123456789abcde.osk"},
        {"a_#.osk", INT_MAX, nullptr, "a_.osk"},
        {"plain.osk", 3, "", "plain.osk"},
        {"", 3, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(formatFramePattern(c.pattern, c.frame, c.text).text()), c.expected)
            << c.pattern << " with " << c.frame;
    EXPECT_EQ(formatFramePattern(nullptr, 3, "").length(), 0);
}

TEST(FramePattern, DetectsPlaceholdersAnywhere) {
    // Detection also looks at the directory, which formatting leaves alone, so a pattern such as
    // "cache#/a.osk" is reported although formatting would not change it.
    for (const char* yes : {"cache#/a.osk", "a_%d.osk", "a%04u", "<frame>", "<frame012>", "#"})
        EXPECT_TRUE(hasFramePattern(yes)) << yes;
    for (const char* no : {"", "a.osk", "a_%%d.osk", "a_%.osk", "<frames>", "<#", "a_%4x"})
        EXPECT_FALSE(hasFramePattern(no)) << no;
    EXPECT_FALSE(hasFramePattern(nullptr));
}

TEST(FramePattern, FormatsFrameNumbers) {
    struct Case {
        // A negative width acts as no width, and a number longer than its width is not cut.
        int value, width;
        bool zeroPad, isUnsigned;
        const char* expected;
    } cases[] = {
        {-3, 4, true, false, "-003"},
        {-3, 4, false, false, "  -3"},
        {42, 0, true, false, "42"},
        {42, -5, false, false, "42"},
        {-1, 0, false, true, "4294967295"},
        {INT_MAX, 12, true, false, "002147483647"},
        {INT_MIN + 1, 0, false, false, "-2147483647"},
        {INT_MIN, 4, true, true, ""},
        {123456, 3, true, false, "123456"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(formatFrameNumber(c.value, c.width, c.zeroPad, c.isUnsigned)),
                  c.expected)
            << c.value;
}

TEST(FramePattern, ReadsTheFrameNumberOfAFileName) {
    struct Case {
        const char* name;
        // The last run of digits before the last dot of the file name counts, with at most one
        // minus sign: a_1.2.osk gives 2 and a--12.osk gives -12. Without a dot nothing is read.
        int frame;
    } cases[] = {
        {"smoke_0042.osk", 42},
        {"smoke_-5.osk", -5},
        {"take3b.osk", 3},
        {"smoke.osk", INT_MAX},
        {"smoke_12", INT_MAX},
        {"/cache.2/smoke", INT_MAX},
        {"/cache/a_0042.osk", 42},
        {"a--12.osk", -12},
        {"7.osk", 7},
        {"/c/7/a.osk", INT_MAX},
        {"c\\7\\a.osk", INT_MAX},
        {".osk", INT_MAX},
        {"a_99999999999.osk", INT_MAX},
        {"a_2147483647.osk", INT_MAX},
        {"a_-2147483648.osk", INT_MIN},
        {"a_1.2.osk", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(frameNumberOfFile(c.name), c.frame) << c.name;
    EXPECT_EQ(frameNumberOfFile(nullptr), INT_MAX);
}

TEST(PathParts, SplitsDirectoryAndFileName) {
    CharString file;
    EXPECT_EQ(std::string(directoryOf("/cache/smoke.osk", &file)), "/cache/");
    EXPECT_EQ(std::string(file), "smoke.osk");
    // With the third argument true, both trailing separators go, not just one; the file name
    // output may be null.
    EXPECT_EQ(std::string(directoryOf("/cache//smoke.osk", nullptr, true)), "/cache");
    EXPECT_EQ(std::string(directoryOf("c:\\cache\\smoke.osk", &file, true)), "c:\\cache");
    EXPECT_EQ(std::string(file), "smoke.osk");
    EXPECT_EQ(std::string(directoryOf("smoke.osk", &file)), "");
    EXPECT_EQ(std::string(file), "smoke.osk");
    EXPECT_EQ(std::string(directoryOf("/cache/", &file)), "/cache/");
    EXPECT_EQ(std::string(file), "");
    EXPECT_EQ(std::string(directoryOf(nullptr, &file)), "");
}

}  // namespace
