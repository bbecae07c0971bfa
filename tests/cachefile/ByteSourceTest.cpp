// The reader's byte sources: every read and seek stays inside the source, and a failure moves
// nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cachefile/ByteSource.h"
#include "platform/Utf8.h"
#include "support/TempDir.h"

namespace osk {
namespace test {
namespace {

// Expects a source holding the ten bytes 0123456789, still at position 0. The steps depend on each
// other, as each starts where the last left the position.
void expectBounded(cachefile::ByteSource& s) {
    ASSERT_TRUE(s.valid());
    ASSERT_EQ(s.size(), 10);
    char buf[16] = {};
    EXPECT_TRUE(s.read(buf, 4));
    EXPECT_EQ(std::string(buf, 4), "0123");
    // A read that does not fit is refused whole, not shortened, and the position stays at 4.
    EXPECT_FALSE(s.read(buf, 7));  // 6 remain
    EXPECT_EQ(s.position(), 4);
    EXPECT_TRUE(s.read(buf, 0));
    EXPECT_FALSE(s.read(buf, -1));
    // From 4 this would land at -1, and the next seek at 11 is one past the end.
    EXPECT_FALSE(s.seek(-5, SEEK_CUR));
    EXPECT_FALSE(s.seek(11, SEEK_SET));
    // Adding 4 to INT64_MAX overflows, so a source cannot simply add first and compare afterwards.
    EXPECT_FALSE(s.seek(INT64_MAX, SEEK_CUR));
    EXPECT_FALSE(s.seek(INT64_MIN, SEEK_END));
    EXPECT_EQ(s.position(), 4);
    EXPECT_TRUE(s.seek(-2, SEEK_END));
    EXPECT_TRUE(s.read(buf, 2));
    EXPECT_EQ(std::string(buf, 2), "89");
    EXPECT_EQ(s.remaining(), 0);
    EXPECT_TRUE(s.seek(1, SEEK_SET));
    // Nine bytes from position 1 end exactly at the size, which must be allowed.
    EXPECT_TRUE(s.read(buf, 9));
    EXPECT_EQ(std::string(buf, 9), "123456789");
}

TEST(ByteSource, MemoryAndFileSourcesStayInBounds) {
    const std::string bytes = "0123456789";
    cachefile::MemorySource memory(bytes.data(), 10);
    expectBounded(memory);

    TempDir dir;
    std::string path = dir.write("ten.bin", bytes);
    std::FILE* file = openFileUtf8(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    cachefile::FileSource source(file);
    expectBounded(source);
    // The test closes the stream itself, after the last use of the source that reads from it.
    std::fclose(file);
}

}  // namespace
}  // namespace test
}  // namespace osk
