// The writer's building blocks: pieces of at most 1 MiB, chunk framing, directory creation and
// the particle methods' packed forms.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cachefile/CacheWriter.h"
#include "cachefile/ChunkWriter.h"
#include "cachefile/IOErrException.h"
#include "cachefile/ParticleChannelEncoder.h"
#include "naming/CreateDirectories.h"
#include "platform/Platform.h"
#include "platform/Utf8.h"
#include "support/TempDir.h"
#include "writer/LogFile.h"

using osk::test::LogFile;
using osk::test::readFile;
using osk::test::TempDir;

namespace {

// The 16 spare bytes let a stream slightly longer than expected unpack and show its true size,
// where an exact buffer would make zlib report an error. n goes in as the capacity and comes out
// as the length.
std::vector<unsigned char> inflateAll(const ByteArray& packed, std::size_t expected) {
    std::vector<unsigned char> out(expected + 16);
    uLongf n = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(packed.Data()),
                         static_cast<uLong>(packed.Count())),
              Z_OK);
    out.resize(n);
    return out;
}

}  // namespace

TEST(WriterPrimitives, ChunkWriterPatchesTheSizeOfItsPayload) {
    TempDir dir;
    std::string path = dir.file("chunk.bin");
    std::FILE* f = openFileUtf8(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ChunkWriter chunk(f);
    // The size is not known yet at this point; end() fills it in once the payload is written.
    chunk.begin(1001);
    writeInt32(f, 7);
    WriteCacheData("abc", 3, f);
    chunk.end();
    // Written after end() to prove that the file position is back at the end: otherwise these
    // bytes would overwrite part of the chunk.
    writeInt32(f, 9999999);
    std::fclose(f);

    // A 4-byte id (1001 = 0x3E9), an 8-byte size, 4 + 3 = 7 bytes of payload and the last integer:
    // 4 + 8 + 7 + 4 = 23. The literal is split before abc because those letters are hex digits and
    // would be taken into the \x00 escape.
    std::string expected(
        "\xE9\x03\x00\x00"
        "\x07\x00\x00\x00\x00\x00\x00\x00"
        "\x07\x00\x00\x00"
        "abc"
        "\x7F\x96\x98\x00",
        23);
    EXPECT_EQ(readFile(path), expected);
}

TEST(WriterPrimitives, LargeDataGoesInPiecesAndAFullDeviceThrowsWithTheMessage) {
    TempDir dir;
    std::string path = dir.file("big.bin");
    // Three full pieces of 1 MiB and a rest of 5 bytes, so both the loop and its short last piece
    // are used.
    std::vector<char> data(3 * 1048576 + 5);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::FILE* f = openFileUtf8(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    WriteCacheData(data.data(), data.size(), f);
    // A null pointer with length 0 is allowed and adds nothing, as the comparison after closing
    // shows.
    WriteCacheData(nullptr, 0, f);
    std::fclose(f);
    EXPECT_EQ(readFile(path), std::string(data.data(), data.size()));

    if (osk::platform::pathKind("/dev/full") == osk::platform::PathKind::missing)
        GTEST_SKIP() << "no /dev/full";
    LogFile log;
    std::FILE* full = openFileUtf8("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without this the 10 bytes below would only reach the stdio buffer and seem to succeed until
    // a flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_THROW(WriteCacheData(data.data(), data.size(), full), IOErrException);
    EXPECT_THROW(WriteCacheData(data.data(), 10, full), IOErrException);
    std::fclose(full);
    // One line for each call: the large write throws at its first piece and does not go on to the
    // other three.
    EXPECT_EQ(log.text(),
              "WriteCacheData failed, expected 1048576, got 0\n"
              "WriteCacheData failed, expected 10, got 0\n");
}

TEST(WriterPrimitives, CreateDirectoriesMakesEveryMissingLevel) {
    TempDir dir;
    // The doubled slash and the one at the end must not count as levels with empty names.
    std::string deep = dir.path() + "/a/b//c/";
    EXPECT_TRUE(createDirectories(deep.c_str()));
    EXPECT_EQ(osk::platform::pathKind((dir.path() + "/a/b/c").c_str()),
              osk::platform::PathKind::directory);
    EXPECT_TRUE(createDirectories(deep.c_str()));  // all levels exist already
    // An empty path has nothing to make and counts as success.
    EXPECT_TRUE(createDirectories(""));

    // A level that is a file cannot become a directory.
    dir.write("plain", "x");
    EXPECT_FALSE(createDirectories((dir.path() + "/plain/sub").c_str()));

    // No length limit on this system: a path of 300 characters is made.
    std::string longPath = dir.path() + "/long";
    while (longPath.size() < 300) longPath += "/level_of_twenty_ch";
    if (osk::platform::pathSeparator() == '/') {
        EXPECT_TRUE(createDirectories(longPath.c_str()));
    } else {
        // Windows refuses it whole: not even its first level is made.
        EXPECT_FALSE(createDirectories(longPath.c_str()));
        EXPECT_EQ(osk::platform::pathKind((dir.path() + "\\long").c_str()),
                  osk::platform::PathKind::missing);
        // Backslashes and slashes mixed, below the drive root the temporary directory has.
        std::string mixed = dir.path() + "\\x/y\\z";
        EXPECT_TRUE(createDirectories(mixed.c_str()));
        EXPECT_EQ(osk::platform::pathKind((dir.path() + "/x/y/z").c_str()),
                  osk::platform::PathKind::directory);
    }
}

TEST(WriterPrimitives, ParticleMethodsPackTheDecodedWords) {
    // Two position particles (x0 y0 z0 x1 y1 z1).
    const float pos[6] = {1.5f, 2.5f, 3.5f, -1.0f, -2.0f, -3.0f};
    const char* bytes = reinterpret_cast<const char*>(pos);
    ByteArray out;

    // Method 0 keeps the words as they are: 2 particles * 3 words * 4 bytes = 24.
    ASSERT_TRUE(encodeParticleChannel(0, 3, 2, bytes, out));
    EXPECT_EQ(std::string(out.Data(), out.Count()), std::string(bytes, 24));

    ASSERT_TRUE(encodeParticleChannel(1, 3, 2, bytes, out));
    std::vector<unsigned char> inflated = inflateAll(out, 24);
    EXPECT_EQ(std::memcmp(inflated.data(), pos, 24), 0);

    // An unknown method is refused and also empties the output, which still held the result of
    // method 1.
    EXPECT_FALSE(encodeParticleChannel(5, 3, 2, bytes, out));
    EXPECT_EQ(out.Count(), 0);
}

TEST(WriterPrimitives, BitPlanesPutBitBOfParticleIInPlaneB) {
    // 33 one-word particles: two words per plane; particle 32 lives in bit 0 of word 2b + 1.
    std::vector<std::uint32_t> words(33);
    for (std::uint32_t i = 0; i < 33; ++i) words[i] = i * 0x9E3779B9u;
    // Particle 32 has only bits 0 and 31 set, so its second words are 1 in the first and last
    // planes and 0 in those between.
    words[32] = 0x80000001u;
    ByteArray out;
    ASSERT_TRUE(encodeParticleChannel(4, 1, 33, reinterpret_cast<const char*>(words.data()), out));
    // 32 planes of two 4-byte words each make 256 bytes, whatever the size of the packed stream.
    std::vector<unsigned char> raw = inflateAll(out, 256);
    ASSERT_EQ(raw.size(), 256u);
    std::vector<std::uint32_t> planes(64);
    std::memcpy(planes.data(), raw.data(), 256);
    for (int b = 0; b < 32; ++b) {
        for (std::uint32_t i = 0; i < 33; ++i) {
            // Plane b starts at word 2b. For particle 32 and bit 31 this reads word 2 * 31 + 1 =
            // 63, bit 0.
            std::uint32_t stored = (planes[2 * b + i / 32] >> (i % 32)) & 1u;
            EXPECT_EQ(stored, (words[i] >> b) & 1u) << "bit " << b << " of particle " << i;
        }
        EXPECT_EQ(planes[2 * b + 1] >> 1, 0u);  // bits beyond the last particle stay clear
    }
    EXPECT_EQ(planes[1], 1u);
    EXPECT_EQ(planes[2 * 31 + 1], 1u);
}
