// Grid channel access: every record form, the record walk, packed colour, speed from velocity,
// and the records that must not decode.
#include <cmath>
#include <cstring>

#include "LoaderFixture.h"
#include "cachefile/ByteSource.h"
#include "cachefile/OskReader.h"
#include "foundations/Allocation.h"
#include "frame/MirelanFrame.h"
#include "writer/LogFile.h"

namespace osk {
namespace test {
namespace {

// A frame read from memory: a grid of nx x ny x nz cells with the given record block.
void load(MirelanFrameData& frame, std::uint32_t mask, std::int32_t nx, std::int32_t ny,
          std::int32_t nz, const std::vector<std::int32_t>& block) {
    // The bytes and the source live until this function returns, while callers ask for channels
    // later, so the frame can use just what the import has stored in it.
    std::string bytes = gridFrame(mask, nx, ny, nz, block);
    cachefile::MemorySource source(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    // A failed ASSERT leaves this helper but not the test that called it, which would carry on
    // with the frame as it is.
    ASSERT_EQ(cachefile::importOskFrame(frame, source, "mem.osk", false), 0);
}

// A null channel becomes an empty vector, so a failed decode shows as a mismatch and not as a
// crash.
std::vector<float> values(const float* data, std::size_t n) {
    return data ? std::vector<float>(data, data + n) : std::vector<float>();
}

// The integers 0, 1, 1, 1 in the entropy coder's direct form; with scale 2, offset 2 and one
// pass along x they become 2.0, 2.5, 3.0, 3.5.
const std::string kCodedStream("\x02\x00\x00\x00\x00\x54\x00\x00", 8);

// In the coded case the pass along x sums 0, 1, 1, 1 to 0, 1, 2, 3, and dividing by 2 and adding 2
// gives 2.0 to 3.5. In the zoned case the starts 0 and 2 give the first two cells to the constant
// record and the rest to the raw one.
TEST(ChannelAccess, EveryRecordFormDecodes) {
    struct Case {
        const char* name;
        std::string record;
        std::vector<float> expected;
    } cases[] = {
        {"raw", rawRecord({1.0f, -2.0f, 0.5f, 1e-30f}), {1.0f, -2.0f, 0.5f, 1e-30f}},
        {"constant", constantRecord(4, 2.5f), {2.5f, 2.5f, 2.5f, 2.5f}},
        {"coded", codedRecord(4, 1, 1, 2.0f, 2.0f, 0, 1, kCodedStream), {2.0f, 2.5f, 3.0f, 3.5f}},
        {"zoned",
         zonedRecord({0, 2}, {constantRecord(2, 7.0f), rawRecord({8.0f, 9.0f})}),
         {7.0f, 7.0f, 8.0f, 9.0f}},
    };
    for (const Case& c : cases) {
        MirelanFrameData frame;
        load(frame, 1u << 1, 4, 1, 1, channelRecord(1, c.record));
        EXPECT_EQ(values(frame.channelData(1), 4), c.expected) << c.name;
        const float* first = frame.channelData(1);
        EXPECT_EQ(frame.channelData(1), first) << c.name;  // kept, not decoded again
    }
}

TEST(ChannelAccess, RecordWalkFindsTheFirstRecordOfAChannel) {
    MirelanFrameData frame;
    // The mask is 0 and the channels still decode, so channelData finds them through the records.
    // Channel 4 is stored twice and the first record wins.
    load(frame, 0, 2, 1, 1,
         joinRecords({channelRecord(5, constantRecord(2, 5.0f)),
                      channelRecord(4, constantRecord(2, 1.0f)),
                      channelRecord(4, constantRecord(2, 2.0f)),
                      channelRecord(7, constantRecord(2, 7.0f))}));
    EXPECT_EQ(values(frame.channelData(5), 2), std::vector<float>({5.0f, 5.0f}));
    EXPECT_EQ(values(frame.channelData(4), 2), std::vector<float>({1.0f, 1.0f}));
    EXPECT_EQ(values(frame.channelData(7), 2), std::vector<float>({7.0f, 7.0f}));
    // Channel 6 has no record, and -1 and 32 lie outside the channel range; the walk must end with
    // null for them.
    EXPECT_EQ(frame.channelData(6), nullptr);
    EXPECT_EQ(frame.channelData(-1), nullptr);
    EXPECT_EQ(frame.channelData(32), nullptr);
}

TEST(ChannelAccess, ALengthOfZeroOrLessEndsTheRecordList) {
    for (std::int32_t length : {0, -3}) {
        MirelanFrameData frame;
        // Channel 2 has its mask bit and a good record, but the record before it has a length that
        // can't move the walk forward. Stopping there avoids an endless or backward walk.
        load(frame, 1u << 2, 2, 1, 1,
             joinRecords({{1, length}, channelRecord(2, constantRecord(2, 1.0f))}));
        EXPECT_EQ(frame.channelData(2), nullptr) << length;
    }
    MirelanFrameData oneWord;
    // The block holds a channel number and no length word, so the walk must stop before reading
    // beyond it.
    load(oneWord, 1u << 2, 2, 1, 1, {2});
    EXPECT_EQ(oneWord.channelData(2), nullptr);
}

// A failure is not remembered: a second request tries again and logs again. With 2 cells and 4
// spare floats, 7 constant values are too many and 6 fit. Packed colour takes 4 bytes per cell, so
// it must inflate to exactly 8 bytes here; 4 and 12 are both refused.
TEST(ChannelAccess, RecordsThatDoNotFitAreInvalidOnEveryRequest) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> block;
        const char* codecMessage = "";  // what the decoder itself logs first
    } cases[] = {
        {"length past the block", channelRecordWithLength(2, 50, constantRecord(2, 1.0f))},
        {"more values than cells and spare", channelRecord(2, constantRecord(2 + 5, 1.0f))},
        {"raw values past the record", channelRecordWithLength(2, 2, rawRecord({1, 2}))},
        {"unknown marker", channelRecord(2, "\x01\xFD\x01\x02\x00\x00\x00")},
        {"colour stream past its record",
         channelRecordWithLength(18, 3, packedColourPayload(std::string(8, '\x10')))},
        {"colour inflating short", channelRecord(18, packedColourPayload(std::string(4, '\x10')))},
        {"colour inflating long", channelRecord(18, packedColourPayload(std::string(12, '\x10'))),
         "Error decompressing Zip (0)\n"},
    };
    for (const Case& c : cases) {
        MirelanFrameData frame;
        load(frame, (1u << 2) | (1u << 18), 2, 1, 1, c.block);
        // Channel 18 can't be asked for directly, so a packed record is tested through the green
        // channel it would fill.
        int channel = c.block[0] == 18 ? 8 : 2;
        // Opened after the load, so the text compared below comes from the two requests.
        LogFile log;
        EXPECT_EQ(frame.channelData(channel), nullptr) << c.name;
        EXPECT_EQ(frame.channelData(channel), nullptr) << c.name;
        std::string once = std::string(c.codecMessage) + "Invalid cache file!!!\n";
        EXPECT_EQ(log.text(), once + once) << c.name;
    }
    // The spare four floats are room enough.
    MirelanFrameData spare;
    load(spare, 1u << 2, 2, 1, 1, channelRecord(2, constantRecord(2 + 4, 1.0f)));
    EXPECT_NE(spare.channelData(2), nullptr);
}

// A packed cell holds blue, green, red and an unused byte. The second cell's 33 66 99 therefore
// gives blue 51, green 102 and red 153, each divided by 255.
TEST(ChannelAccess, PackedColourFillsRedGreenBlueOnce) {
    // Two cells; the first is the bytes 00 80 FF 00 in memory order.
    std::string cells("\x00\x80\xFF\x00\x33\x66\x99\x00", 8);
    MirelanFrameData frame;
    load(frame, 1u << 18, 2, 1, 1, channelRecord(18, packedColourPayload(cells)));
    EXPECT_EQ(frame.hasChannel(7), 1);
    EXPECT_EQ(frame.hasChannel(9), 1);
    EXPECT_EQ(frame.hasChannel(18), 0);
    // Asking for green expands the record into three buffers at once, so red and blue are ready
    // for the requests below.
    const float* green = frame.channelData(8);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green[0], 128.0f / 255.0f);
    EXPECT_EQ(green[1], 102.0f / 255.0f);
    const float* red = frame.channelData(7);
    const float* blue = frame.channelData(9);
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(red[0], 1.0f);
    EXPECT_EQ(blue[0], 0.0f);
    EXPECT_EQ(red[1], 153.0f / 255.0f);
    EXPECT_EQ(blue[1], 51.0f / 255.0f);
    EXPECT_EQ(frame.channelData(18), nullptr);
    // Nothing is expanded again: the buffers already handed out stay.
    EXPECT_EQ(frame.channelData(7), red);
    EXPECT_EQ(frame.channelData(8), green);
}

TEST(ChannelAccess, PackedColourNeverReplacesAStoredColourChannel) {
    // The packed red byte is FF, which would turn the stored 0.25 into 1.0 if expanding overwrote
    // the channel.
    std::string cells("\x00\x00\xFF\x00", 4);
    MirelanFrameData frame;
    load(frame, (1u << 7) | (1u << 18), 1, 1, 1,
         joinRecords({channelRecord(7, constantRecord(1, 0.25f)),
                      channelRecord(18, packedColourPayload(cells))}));
    const float* red = frame.channelData(7);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(frame.channelData(8), nullptr);  // expands the packed record
    EXPECT_EQ(frame.channelData(7), red);
    EXPECT_EQ(red[0], 0.25f);
}

TEST(ChannelAccess, FailedColourAllocationLeavesThePackedRecordForLater) {
    std::string cells("\x01\x02\x03\x00", 4);
    MirelanFrameData frame;
    load(frame, 1u << 18, 1, 1, 1, channelRecord(18, packedColourPayload(cells)));
    // The packed buffer is allocated, then the first colour buffer fails.
    osk::failAllocationsAfter(1, 1);
    EXPECT_EQ(frame.channelData(7), nullptr);
    // Allocation must work again before the second request, which can succeed only if the packed
    // record is still there.
    osk::failAllocationsAfter(-1);
    // Looks at the stored pointer directly, because calling channelData would start another
    // expansion.
    EXPECT_EQ(frame.channels[8], nullptr);
    const float* red = frame.channelData(7);
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red[0], 3.0f / 255.0f);
}

// Channel 3 has neither a record nor a mask bit. It is computed from channels 4, 5 and 6: the
// square root of 9 + 16 + 0 is 5.
TEST(ChannelAccess, SpeedIsTheLengthOfTheVelocity) {
    MirelanFrameData frame;
    load(frame, (1u << 4) | (1u << 5) | (1u << 6), 1, 1, 1,
         joinRecords({channelRecord(4, constantRecord(1, 3.0f)),
                      channelRecord(5, constantRecord(1, 4.0f)),
                      channelRecord(6, constantRecord(1, 0.0f))}));
    EXPECT_EQ(frame.hasChannel(3), 1);
    const float* speed = frame.channelData(3);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed[0], 5.0f);

    // With channel 6 missing, speed is neither reported nor computed, rather than taking the
    // absent part as 0.
    MirelanFrameData partial;
    load(partial, (1u << 4) | (1u << 5), 1, 1, 1,
         joinRecords({channelRecord(4, constantRecord(1, 3.0f)),
                      channelRecord(5, constantRecord(1, 4.0f))}));
    EXPECT_EQ(partial.hasChannel(3), 0);
    EXPECT_EQ(partial.channelData(3), nullptr);
}

TEST(ChannelAccess, HasChannelAnswersFromTheMaskAlone) {
    MirelanFrameData frame;
    // The mask is set by hand and no records exist, so the answers can't come from decoding. Bit
    // 18 makes 7, 8 and 9 present but not 18 itself, bit 31 is never reported, and 3 is absent
    // because 4, 5 and 6 are. The channels -1 and 32 matter because shifting a 32-bit mask by them
    // is undefined in C++.
    frame.channelsMask = (1u << 2) | (1u << 18) | (1u << 31) | (1u << 30);
    struct {
        int channel, present;
    } cases[] = {{2, 1},  {18, 0}, {7, 1}, {8, 1},  {9, 1}, {30, 1},
                 {31, 0}, {3, 0},  {1, 0}, {-1, 0}, {32, 0}};
    for (auto c : cases) EXPECT_EQ(frame.hasChannel(c.channel), c.present) << c.channel;
}

}  // namespace
}  // namespace test
}  // namespace osk
