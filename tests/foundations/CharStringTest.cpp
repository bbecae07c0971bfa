/*
 * Exercises a string class whose object is a single pointer to its characters, with capacity,
 * length and a wide-character copy held in a header in front of them. The tests build strings from
 * literals, change them, and then look at both the text and the block behind it, because other
 * code may depend on that memory layout and on the growth rule. The stream tests go through files
 * in a temporary directory, some written by the class and some made by hand with lengths that
 * don't match their contents.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "foundations/CharString.h"
#include "support/TempDir.h"

namespace {

// Mirrors the header's layout: two 4-byte integers and, on a 64-bit build, an 8-byte pointer make
// 16 bytes with no padding. It has to change together with the string's own layout.
struct BlockHeader {
    std::int32_t capacity;
    std::int32_t length;
    void* wide;
};
// Steps back 16 bytes from the first character, which lands on the header only while it is exactly
// that size. The reference is good until the string moves to another block.
const BlockHeader& headerOf(const CharString& s) {
    return *reinterpret_cast<const BlockHeader*>(s.text() - 16);
}

// The rows fit n + n/8 + 2 in integer division: 100 gives 100 + 12 + 2 = 114, and 0 gives 2. A
// string built from n characters must get the same capacity that the static function reports.
TEST(CharString, CapacityRule) {
    struct Row {
        int n, capacity;
    } rows[] = {{0, 2}, {1, 3}, {10, 13}, {13, 16}, {100, 114}, {1000, 1127}};
    for (const Row& r : rows) {
        EXPECT_EQ(CharString::capacityFor(r.n), r.capacity) << r.n;
        std::string text(static_cast<std::size_t>(r.n), 'x');
        CharString s(text.c_str());
        EXPECT_EQ(s.capacity(), r.capacity) << r.n;
        EXPECT_EQ(s.length(), r.n);
    }
}

TEST(CharString, MemoryFormIsTheBlockHeader) {
    CharString s("abc");
    EXPECT_EQ(sizeof(s), sizeof(char*));
    EXPECT_EQ(*reinterpret_cast<char* const*>(&s), s.text());
    EXPECT_EQ(headerOf(s).capacity, 5);
    EXPECT_EQ(headerOf(s).length, 3);
    EXPECT_EQ(headerOf(s).wide, nullptr);
    EXPECT_EQ(s.text()[3], '\0');
}

TEST(CharString, NullAndEmptyAreTheSame) {
    CharString fromNull(nullptr);
    EXPECT_EQ(fromNull.length(), 0);
    EXPECT_EQ(fromNull.capacity(), 2);
    EXPECT_TRUE(fromNull == "");
    EXPECT_TRUE(fromNull == static_cast<const char*>(nullptr));
    CharString x("x");
    EXPECT_FALSE(x == static_cast<const char*>(nullptr));
    x = static_cast<const char*>(nullptr);
    EXPECT_TRUE(x == "");
}

// A block is kept while the new length stays below its capacity; reaching the capacity already
// forces a larger one. The text pointers taken before each change show whether the block moved.
TEST(CharString, GrowsWhenLengthReachesCapacity) {
    CharString s;
    const char* block = s.text();
    s += 'a';  // 1 < 2: same block
    EXPECT_EQ(s.text(), block);
    EXPECT_EQ(s.capacity(), 2);
    s += 'b';  // 2 >= 2: grows to the block for 2 characters
    EXPECT_EQ(s.capacity(), 4);
    EXPECT_TRUE(s == "ab");

    CharString t("0123456789");  // capacity 13
    const char* tBlock = t.text();
    t = "abcdefghij";
    EXPECT_EQ(t.text(), tBlock);
    t = "abcdefghijklm";  // 13 >= 13
    EXPECT_EQ(t.capacity(), 16);
    EXPECT_TRUE(t == "abcdefghijklm");
}

TEST(CharString, AppendTruncateAndCase) {
    CharString s("Hello");
    s += CharString(", ");
    s += "World";
    s += "";
    EXPECT_TRUE(s == "Hello, World");
    // The source is the string's own text. Doubling 12 characters to 24 needs a larger block, so
    // the old text must stay readable until it has been copied.
    s += s;  // appending itself
    EXPECT_TRUE(s == "Hello, WorldHello, World");
    int cap = s.capacity();
    s.truncate(5);
    EXPECT_TRUE(s == "Hello");
    EXPECT_EQ(s.capacity(), cap);  // blocks never shrink
    // A length beyond the end leaves the text alone, while the negative one below empties it.
    s.truncate(50);
    EXPECT_TRUE(s == "Hello");
    EXPECT_EQ(s.lastChar(), 'o');
    s.truncate(-5);
    EXPECT_TRUE(s == "");
    s.dropLast();
    EXPECT_EQ(s.length(), 0);
    EXPECT_EQ(s.lastChar(), '\0');

    // The two bytes C3 84 are one UTF-8 letter. Lower-casing changes the ASCII letters around them
    // and must leave both bytes as they are, or the encoding would break.
    CharString mixed("AbC\xC3\x84Z");
    mixed.toLower();
    EXPECT_TRUE(mixed == "abc\xC3\x84z");
}

TEST(CharString, FormatMeasuresFirst) {
    CharString s;
    EXPECT_TRUE(s.format("%s-%04d", "frame", 7));
    EXPECT_TRUE(s == "frame-0007");
    EXPECT_EQ(s.length(), 10);
    // The block is sized for the 10 characters produced, giving 13, and not for the format string
    // or a fixed buffer.
    EXPECT_EQ(s.capacity(), CharString::capacityFor(10));
    std::string big(300, 'q');
    s.format("%s", big.c_str());
    EXPECT_EQ(s.length(), 300);
}

// The source is built from 31 characters and then cut to 2. Its copy gets the block for 2
// characters, 2 + 0 + 2 = 4, and doesn't inherit the larger one.
TEST(CharString, CopiesSizeByLengthNotCapacity) {
    CharString s("0123456789012345678901234567890");
    s.truncate(2);
    CharString copy(s);
    EXPECT_EQ(copy.capacity(), 4);
    EXPECT_TRUE(copy == s);
    EXPECT_TRUE(copy == "01");
}

TEST(CharString, StreamFormRoundTripAndHostileLengths) {
    osk::test::TempDir dir;
    std::string path = dir.file("s.bin");
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        CharString("Smoke").write(f);
        CharString().write(f);
        std::fclose(f);
    }
    // The stream form is a 4-byte length, low byte first, then the characters without a
    // terminator: 4 + 5 bytes for the word and 4 for the empty string. The explicit 13 is needed
    // because the expected data contains zero bytes.
    EXPECT_EQ(osk::test::readFile(path), std::string("\x05\0\0\0Smoke\0\0\0\0", 13));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // Both targets start with text, so a read that failed to replace it, even with an empty
    // string, would show.
    CharString a("previous"), b("x");
    EXPECT_TRUE(a.read(f));
    EXPECT_TRUE(b.read(f));
    std::fclose(f);
    EXPECT_TRUE(a == "Smoke");
    EXPECT_TRUE(b == "");

    // A negative length, and one longer than the stream, never read past the block.
    std::string negative = dir.write("neg.bin", std::string("\xFF\xFF\xFF\xFF"
                                                            "abc",
                                                            7));
    // The length says 16 but three characters follow.
    std::string longer = dir.write("long.bin", std::string("\x10\0\0\0"
                                                           "abc",
                                                           7));
    for (const std::string& p : {negative, longer}) {
        std::FILE* g = std::fopen(p.c_str(), "rb");
        CharString s("old");
        EXPECT_FALSE(s.read(g));
        // A failed read may keep what it got, at most the three characters present, but the result
        // must still be terminated at its own length.
        EXPECT_LE(s.length(), 3);
        EXPECT_EQ(s.text()[s.length()], '\0');
        std::fclose(g);
    }
    std::FILE* g = std::fopen(longer.c_str(), "rb");
    // The stated 16 is over the limit of 4. The old text must not survive the refusal.
    CharString limited("old");
    EXPECT_FALSE(limited.readLimited(g, 4));
    EXPECT_TRUE(limited == "");
    std::fclose(g);
}

TEST(CharString, WideCopyIsKeptAndDropped) {
    CharString s("a\xC3\xA9");
    // The bytes C3 A9 decode to the single unit E9, so the wide text has two units and a
    // terminator. A second request returns the same pointer; after the append below, w is no
    // longer used because it belongs to the earlier text.
    const char16_t* w = s.wide();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0], u'a');
    EXPECT_EQ(w[1], char16_t(0xE9));
    EXPECT_EQ(w[2], 0);
    EXPECT_EQ(s.wide(), w);
    s += 'b';  // the text changed: a new copy is made on the next request
    EXPECT_EQ(s.wide()[2], u'b');
}

}  // namespace
