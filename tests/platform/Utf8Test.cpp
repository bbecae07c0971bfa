/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions, then file opening by a
 * non-ASCII name. Two helpers size, fill and check a buffer, so the table can compare whole
 * strings. Malformed bytes must survive the round trip as well as valid text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "support/TempDir.h"

namespace {

std::u16string toWide(const std::string& s) {
    // The call without a buffer returns the size including the terminator: "\xC3\xA9" needs 2
    // units, one character and the zero.
    int n = utf8ToWide(s.c_str(), nullptr, 0);
    std::vector<char16_t> buf(static_cast<std::size_t>(n));
    EXPECT_EQ(utf8ToWide(s.c_str(), buf.data(), n), n);
    return std::u16string(buf.data());
}

std::string toUtf8(const std::u16string& w) {
    int n = wideToUtf8(w.c_str(), nullptr, 0);
    std::vector<char> buf(static_cast<std::size_t>(n));
    EXPECT_EQ(wideToUtf8(w.c_str(), buf.data(), n), n);
    return std::string(buf.data());
}

// Byte 0xFF becomes U+1000FF, the pair DBC0 DCFF. UTF-8 that encodes the escape range is itself
// escaped, because U+100080 taken as a character would look the same as the escape of byte 0x80.
TEST(Utf8, ConversionTable) {
    struct Row {
        std::string utf8;
        std::u16string wide;
    } rows[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // Everything else is escaped byte by byte as U+100000 + byte.
        {"\xFF", {0xDBC0, 0xDCFF}},
        {"\x80", {0xDBC0, 0xDC80}},
        {"\xC0\xAF", {0xDBC0, 0xDCC0, 0xDBC0, 0xDCAF}},  // overlong '/'
        {"\xE2\x82", {0xDBC0, 0xDCE2, 0xDBC0, 0xDC82}},  // cut short
        {"\xF4\x90\x80\x80", {0xDBC0, 0xDCF4, 0xDBC0, 0xDC90, 0xDBC0, 0xDC80, 0xDBC0, 0xDC80}},
        // The escape range itself is not accepted from UTF-8 (U+100041 here).
        {"\xF4\x80\x81\x81", {0xDBC0, 0xDCF4, 0xDBC0, 0xDC80, 0xDBC0, 0xDC81, 0xDBC0, 0xDC81}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(toWide(r.utf8), r.wide);
        EXPECT_EQ(toUtf8(r.wide), r.utf8);  // every byte comes back
    }
}

TEST(Utf8, LimitedOutputNeverCutsACharacter) {
    char16_t buf[3];
    // 'a', the pair and the terminator need 4 units; with 3, the result is 'a' and the terminator,
    // counted as 2.
    EXPECT_EQ(utf8ToWide("a\xF0\x9F\x98\x80", buf, 3), 2);  // the pair does not fit after 'a'
    EXPECT_EQ(buf[0], u'a');
    EXPECT_EQ(buf[1], 0);
    char out[3];
    const char16_t w[] = {u'x', 0x20AC, 0};
    EXPECT_EQ(wideToUtf8(w, out, 3), 2);
    EXPECT_STREQ(out, "x");
    // A lone surrogate stands for itself.
    const char16_t lone[] = {0xD800, u'a', 0};
    // The literal is split so that the 'a' is not read as another digit of the hex escape.
    EXPECT_EQ(toUtf8(lone),
              "\xED\xA0\x80"
              "a");
}

TEST(Utf8, OpensNonAsciiFileNames) {
    osk::test::TempDir dir;
    std::string name = dir.file("r\xC3\xA9sum\xC3\xA9_\xE2\x82\xAC.osk");
    std::FILE* f = openFileUtf8(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("hi", f);
    std::fclose(f);
    EXPECT_EQ(osk::test::readFile(name), "hi");
    EXPECT_EQ(openFileUtf8(dir.file("missing").c_str(), "rb"), nullptr);
}

}  // namespace
