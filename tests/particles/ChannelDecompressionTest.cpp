/*
 * Stored particle channels are decoded by each method and compared, word for word, with the
 * particle-major values expected. A test sets the group's particle count, stores bytes with a
 * channel and a method, then decodes either directly or through the first access. The count has to
 * be right before decoding, because the decoded size follows from it and data of another size is
 * refused. The failure tests separate damaged data, which drops the channel, from an unknown
 * method or a failed allocation, which keep the stored bytes.
 */
#include <gtest/gtest.h>

#include "GroupFixture.h"
#include "foundations/Allocation.h"
#include "support/CacheFileBuilder.h"

namespace {

using namespace osk::test;

// Steps of 0.25 are exact in binary floating point, so the expected values carry no rounding:
// floats(3, 1.0f) is 1, 1.25, 1.5.
std::vector<float> floats(int n, float start) {
    std::vector<float> v;
    for (int i = 0; i < n; ++i) v.push_back(start + 0.25f * static_cast<float>(i));
    return v;
}

// Comparing the bit patterns as words makes the check exact, and lets float and integer channels
// share one expected type.
std::vector<std::uint32_t> asWords(const std::vector<float>& v) {
    return valuesOf<std::uint32_t>(reinterpret_cast<const char*>(v.data()),
                                   static_cast<std::int64_t>(v.size() * 4));
}

// IDs whose low and high words differ in every bit position that matters.
std::vector<std::uint32_t> idWords(int n) {
    std::vector<std::uint32_t> words;
    for (int i = 0; i < n; ++i) {
        // The shift puts i into the high word, and the -5 makes the first ID negative: i = 0 gives
        // the words 0xFFFFFFFB, 0xFFFFFFFF and i = 1 gives 0x12340, 2. The low word is pushed
        // first.
        std::int64_t id = (static_cast<std::int64_t>(i) << 33) + 0x12345 * i - 5;
        words.push_back(static_cast<std::uint32_t>(id));
        words.push_back(static_cast<std::uint32_t>(static_cast<std::uint64_t>(id) >> 32));
    }
    return words;
}

// One channel as stored and the words it must decode to; the decoded size is count times the words
// of the channel.
struct GoodCase {
    const char* what;
    int channel, method, count;
    std::string stored;
    std::vector<std::uint32_t> decoded;
};

std::vector<GoodCase> goodCases() {
    std::vector<GoodCase> cases;
    auto pos1 = asWords(floats(3, 1.0f));
    cases.push_back({"copy", 0, 0, 1, bytesOf(pos1), pos1});
    auto vel2 = asWords(floats(6, -2.0f));
    cases.push_back({"zlib", 1, 1, 2, zlibPacked(bytesOf(vel2)), vel2});
    auto size3 = floats(3, 0.5f);
    cases.push_back({"codec, particle-major", 2, 2, 3, rawCodecRecord(size3), asWords(size3)});
    // x0 x1 y0 y1 z0 z1 stored, x0 y0 z0 x1 y1 z1 decoded
    cases.push_back({"codec, component-major", 0, 3, 2,
                     rawCodecRecord({1.0f, 2.0f, 10.0f, 20.0f, 100.0f, 200.0f}),
                     asWords({1.0f, 10.0f, 100.0f, 2.0f, 20.0f, 200.0f})});
    const unsigned char coded[] = {0x01, 0xFC, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0x40, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x01,
                                   0x02, 0x00, 0x00, 0x00, 0x00, 0x54, 0x00, 0x00};
    cases.push_back({"coded codec record", 3, 2, 4,
                     std::string(reinterpret_cast<const char*>(coded), sizeof coded),
                     asWords({2.0f, 2.5f, 3.0f, 3.5f})});
    // Zones at values 0 and 2 leave value 1 to nobody: it is 0.
    cases.push_back({"zoned codec record with a gap", 0, 2, 1,
                     zonedRecord({0, 2}, {constantRecord(1, 1.5f), constantRecord(1, 2.5f)}),
                     asWords({1.5f, 0.0f, 2.5f})});
    // 33 particles are one more than a 32-bit plane word holds, so each of the 32 planes takes two
    // words, the second nearly unused.
    std::vector<std::uint32_t> ages;
    for (int i = 0; i < 33; ++i) ages.push_back(0x9E3779B9u * static_cast<std::uint32_t>(i + 1));
    cases.push_back({"bit planes, 33 particles", 3, 4, 33,
                     zlibPacked(bytesOf(bitPlanesOf(ages, 33, 1))), ages});
    // An ID has two words, so this case also covers planes of the high word.
    auto ids = idWords(40);
    cases.push_back(
        {"bit planes of IDs", 10, 4, 40, zlibPacked(bytesOf(bitPlanesOf(ids, 40, 2))), ids});
    return cases;
}

TEST(ChannelDecompression, EveryMethodGivesTheParticleMajorWords) {
    for (const GoodCase& c : goodCases()) {
        SCOPED_TRACE(c.what);
        Group group;
        group.count = c.count;
        store(group, c.channel, c.method, c.stored);
        ASSERT_EQ(group.hasParticleChannel(c.channel), 1);
        ASSERT_TRUE(group.decompressChannel(c.channel, true));
        EXPECT_EQ(decodedValues<std::uint32_t>(group, c.channel), c.decoded);
        // A successful decode releases the stored bytes, capacity included, and the channel still
        // counts as present because the decoded values remain.
        EXPECT_EQ(group.recordFor(c.channel)->compressed.Count(), 0);
        EXPECT_EQ(group.recordFor(c.channel)->compressed.Capacity(), 0);
        EXPECT_EQ(group.hasParticleChannel(c.channel), 1);

        const int words = Group::wordsOf(c.channel);
        std::vector<std::uint32_t> last(static_cast<std::size_t>(words));
        // The last particle is the one that a wrong stride or a short decode would miss; its words
        // must equal the tail of the expected array.
        ASSERT_EQ(group.particleValue(c.count - 1, c.channel, last.data()), 1);
        EXPECT_EQ(last, std::vector<std::uint32_t>(c.decoded.end() - words, c.decoded.end()));
    }
}

// The first access decodes; particleValue and particleData find the channel decoded after.
TEST(ChannelDecompression, AccessDecodesOnce) {
    Group group;
    group.count = 2;
    auto values = asWords(floats(6, 3.0f));
    store(group, 0, 1, zlibPacked(bytesOf(values)));
    float p[3];
    // Nothing has been decoded yet, so this access has to do it. Particle 1 starts at value 3 of
    // the array, hence 3.0 + 3 * 0.25 = 3.75.
    ASSERT_EQ(group.particleValue(1, 0, p), 1);
    EXPECT_EQ(p[0], 3.75f);
    const char* data = group.particleData(1, 0);
    ASSERT_NE(data, nullptr);
    // The pointer leads into the decoded array itself, 12 bytes in, as one particle of this
    // channel takes three 4-byte values.
    EXPECT_EQ(data, group.recordFor(0)->decoded.Data() + 12);
    EXPECT_EQ(group.particleCount(), 2);
}

struct BadCase {
    const char* what;
    int channel, method, count;
    std::string stored;
};

TEST(ChannelDecompression, StoredDataThatDoesNotFitTheGroupFails) {
    auto vel2 = bytesOf(floats(6, 0.0f));
    // Each entry misses the size that count and channel call for, or is damaged. One particle of
    // channel 0 needs 12 bytes, so 11 and 13 both fail; 33 particles of one word need 64 plane
    // words, so 32 and 96 both fail.
    const BadCase cases[] = {
        {"copy too short", 0, 0, 1, std::string(11, 'a')},
        {"copy too long", 0, 0, 1, std::string(13, 'a')},
        {"copy for a channel without words", 6, 0, 4, std::string(4, 'a')},
        {"zlib of fewer bytes", 1, 1, 2, zlibPacked(vel2.substr(0, 20))},
        {"zlib of more bytes", 1, 1, 2, zlibPacked(vel2 + "abcd")},
        {"not a zlib stream", 1, 1, 2, std::string(30, 'x')},
        {"codec record of more values", 2, 2, 3, rawCodecRecord(floats(4, 0.0f))},
        {"component-major record of more values", 0, 3, 2, rawCodecRecord(floats(7, 0.0f))},
        {"codec record cut short", 2, 2, 3, rawCodecRecord(floats(3, 0.0f)).substr(0, 12)},
        {"unknown codec marker", 2, 2, 3, std::string(20, '\0')},
        {"bit planes of too few particles", 3, 4, 33,
         zlibPacked(bytesOf(std::vector<std::uint32_t>(32, 1)))},
        {"bit planes of too many particles", 3, 4, 33,
         zlibPacked(bytesOf(std::vector<std::uint32_t>(96, 1)))},
        {"negative particle count", 2, 0, -1, std::string(4, 'a')},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        Group group;
        group.count = c.count;
        store(group, c.channel, c.method, c.stored);
        auto& record = *group.recordFor(c.channel);
        // The range arrays are filled first so that the capacity check below shows they are
        // released as well.
        record.rangeMinimum.SetSize(4);
        record.rangeMaximum.SetSize(4);
        LogCapture log;
        EXPECT_FALSE(group.decompressChannel(c.channel, true));
        EXPECT_NE(
            log.text().find("Error decompressing particle channel " + std::to_string(c.channel) +
                            " with method " + std::to_string(c.method) + "\n"),
            std::string::npos)
            << log.text();
        // Capacities cannot be negative, so a sum of zero means that all four arrays gave up their
        // memory.
        EXPECT_EQ(record.compressed.Capacity() + record.decoded.Capacity() +
                      record.rangeMinimum.Capacity() + record.rangeMaximum.Capacity(),
                  0);
        EXPECT_EQ(group.hasParticleChannel(c.channel), 0);
        float out[3];
        EXPECT_EQ(group.particleValue(0, c.channel, out), 0);
        // A second attempt fails too, since the stored bytes went with the first.
        EXPECT_FALSE(group.decompressChannel(c.channel, true));
    }
}

TEST(ChannelDecompression, AFailedZlibStreamLogsTheZlibErrorToo) {
    Group group;
    group.count = 2;
    store(group, 1, 1, std::string(30, 'x'));
    LogCapture log;
    EXPECT_FALSE(group.decompressChannel(1, true));
    EXPECT_NE(log.text().find("Error decompressing Zip ("), std::string::npos) << log.text();
}

TEST(ChannelDecompression, WithoutStoredBytesNothingIsDecoded) {
    Group group;
    group.count = 5;
    LogCapture log;
    EXPECT_FALSE(group.decompressChannel(2, true));
    // The whole log is compared, so this message must be the only one, and it has no line break at
    // its end.
    EXPECT_EQ(log.text(), "PGroup::decompressChannel failed: no compression data!");
}

TEST(ChannelDecompression, AnUnknownMethodKeepsTheStoredBytes) {
    Group group;
    group.count = 1;
    store(group, 2, 5, std::string(4, 'a'));
    LogCapture log;
    EXPECT_FALSE(group.decompressChannel(2, true));
    // The repeated call shows that the refusal changes nothing: no log line, the four bytes kept,
    // and the channel still reported as present although it cannot be decoded.
    EXPECT_FALSE(group.decompressChannel(2, true));
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(group.recordFor(2)->compressed.Count(), 4);
    EXPECT_EQ(group.hasParticleChannel(2), 1);
}

TEST(ChannelDecompression, NoRoomForTheDecodedBytesChangesNothing) {
    Group group;
    group.count = 1;
    store(group, 0, 0, bytesOf(floats(3, 0.0f)));
    // The failure is armed after store(), so that it hits the decoding and not the setup. It is
    // switched off again before the retry, which must succeed from the stored bytes that were
    // kept.
    osk::failAllocationsAfter(0, 1);
    EXPECT_FALSE(group.decompressChannel(0, true));
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(group.recordFor(0)->compressed.Count(), 12);
    EXPECT_TRUE(group.decompressChannel(0, true));
}

TEST(ChannelDecompression, FilledDirectlyByTheReader) {
    Group group;
    group.count = 2;
    // Two particles of channel 2 take 8 bytes, so a length of 7 is refused, while -1 is accepted.
    // The later call with 8 replaces the earlier values, which is why particle 1 reads EFGH below.
    EXPECT_EQ(group.setDecodedData(2, "abcdefgh", 7), 0);
    EXPECT_EQ(group.setDecodedData(2, "abcdefgh", -1), 1);
    EXPECT_EQ(group.setDecodedData(2, "ABCDEFGH", 8), 1);
    char* buffer = group.decodedBuffer(0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(group.recordFor(0)->decoded.Count(), 24);
    std::memset(buffer, 0, 24);
    // No stored bytes exist here; a channel that is already decoded counts as success.
    EXPECT_TRUE(group.decompressChannel(2, true));
    EXPECT_EQ(std::string(group.particleData(1, 2), 4), "EFGH");
    EXPECT_EQ(group.particleCount(), 2);

    // A negative count gives no valid size, so neither way of filling a channel goes ahead, even
    // with a length of -1.
    group.count = -1;
    EXPECT_EQ(group.decodedBuffer(3), nullptr);
    EXPECT_EQ(group.setDecodedData(3, "abcd", -1), 0);
}

}  // namespace
