/*
 * Pins down the text form of channel mappings, a run of "channel,name;" entries, in both
 * directions. The host's calls write into a buffer whose size the caller gives: 1 means all of it
 * fitted, 0 that it was cut, and -1, when taking a text apart, that there is no such entry. The
 * last test works on the list beneath them, which parsing appends to and composing reads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foreign/MappingString.h"
#include "foundations/Allocation.h"
#include "oskloader/oskloader.h"

namespace {

TEST(MappingString, ComposesIntoBuffersOfEverySize) {
    int channels[] = {2, 1};
    const char* names[] = {"density", "temperature"};
    // 24 characters, so 25 bytes hold it with its terminator; at 24 bytes the last ';' is lost and
    // the result turns 0.
    const std::string full = "2,density;1,temperature;";
    struct Case {
        int size;
        int result;
        std::string text;
    } cases[] = {{64, 1, full}, {25, 1, full}, {24, 0, full.substr(0, 23)}, {1, 0, ""}};
    for (const auto& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(oskComposeChannelMappingsString(out, c.size, channels, names, 2), c.result);
        EXPECT_EQ(std::string(out), c.text) << c.size;
    }
    char out[8] = "keep";
    // Without room for a terminator nothing may be written, and the result is 0 even for an empty
    // list, as the last call of this group shows.
    EXPECT_EQ(oskComposeChannelMappingsString(out, 0, channels, names, 2), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(oskComposeChannelMappingsString(out, 8, channels, names, 0), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(oskComposeChannelMappingsString(out, 8, channels, names, -3), 1);
    EXPECT_EQ(oskComposeChannelMappingsString(out, 0, channels, names, 0), 0);

    int five = 5;
    const char* none[] = {nullptr};
    // A null name is composed as an empty one.
    EXPECT_EQ(oskComposeChannelMappingsString(out, 8, &five, none, 1), 1);
    EXPECT_STREQ(out, "5,;");
    int negative = -1;
    const char* odd[] = {"a,b"};
    // Neither a negative channel nor a comma in the name is refused.
    EXPECT_EQ(oskComposeChannelMappingsString(out, 8, &negative, odd, 1), 1);
    EXPECT_STREQ(out, "-1,a,b;");
}

// 99 and "untouched" are the values the outputs hold before the call, so a case expecting them
// says that nothing was written.
struct DecomposeCase {
    const char* text;
    int index;
    int result;
    int channel;
    const char* name;
};

TEST(MappingString, DecomposesEntryByEntry) {
    // The first ',' ends the number, and later ones belong to the name, so "-1,a,b;" gives "a,b".
    // The number is read leniently: leading space is skipped, "4q" is 4 and no digits at all are
    // 0.
    const DecomposeCase cases[] = {
        {"2,density;1,temperature;", 0, 1, 2, "density"},
        {"2,density;1,temperature;", 1, 1, 1, "temperature"},
        {"2,density;1,temperature;", 2, -1, 99, "untouched"},
        {"2,density;1,temperature;", -1, -1, 99, "untouched"},
        {"-1,a,b;", 0, 1, -1, "a,b"},
        {" 3,x;", 0, 1, 3, "x"},
        {",x;", 0, 1, 0, "x"},
        {"4q,x;", 0, 1, 4, "x"},
        {"2,;", 0, 1, 2, ""},
        {"2,d;2,d;", 1, 1, 2, "d"},
        {"", 0, -1, 99, "untouched"},
        // A text cut short: an entry with its ',' keeps the name up to the end, one without
        // ',' is no entry.
        {"2,density", 0, 1, 2, "density"},
        {"2,density;4", 1, -1, 99, "untouched"},
        {"2,density;4", 0, 1, 2, "density"},
    };
    for (const auto& c : cases) {
        int channel = 99;
        char name[32] = "untouched";
        EXPECT_EQ(oskDecomposeChannelMappingsString(&channel, name, sizeof name, c.text, c.index),
                  c.result)
            << c.text << " @" << c.index;
        EXPECT_EQ(channel, c.channel) << c.text << " @" << c.index;
        EXPECT_STREQ(name, c.name) << c.text << " @" << c.index;
    }
    int channel = 0;
    char name[4];
    EXPECT_EQ(oskDecomposeChannelMappingsString(&channel, name, 4, nullptr, 0), -1);
    EXPECT_EQ(oskDecomposeChannelMappingsString(&channel, name, 4, "1,temperature;", 0), 0);
    EXPECT_STREQ(name, "tem");
    // The same three letters as the cut name before, but here they are the whole name, so the
    // result is 1.
    EXPECT_EQ(oskDecomposeChannelMappingsString(&channel, name, 4, "1,tem;", 0), 1);
}

TEST(MappingString, ComposingWithoutMemoryReportsACutText) {
    int channels[] = {2, 1};
    const char* names[] = {"density", "temperature"};
    char out[64] = "stale";
    osk::failAllocationsAfter(0, 1);  // the list cannot grow
    int result = oskComposeChannelMappingsString(out, sizeof out, channels, names, 2);
    // Switched off before the checks, which may allocate themselves.
    osk::failAllocationsAfter(-1);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(out, "");
}

TEST(MappingString, ParseAndComposeRoundTrip) {
    GridMappingList list;
    // The repeated entry is kept, which makes four.
    parseMappingString("2,density;4,vel.x;2,density;-7,a b;", list);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3].channel, -7);
    // The text carries no factor, so parsing fills in 1.
    EXPECT_EQ(list[3].factor, 1.0f);
    EXPECT_EQ(list[3].reserved, 0);
    // Starts with old text to show that composing replaces it, whereas parsing adds to its list.
    CharString text("stale");
    composeMappingString(list, text);
    EXPECT_EQ(std::string(text), "2,density;4,vel.x;2,density;-7,a b;");
    parseMappingString(nullptr, list);
    EXPECT_EQ(list.Count(), 4);  // appends nothing
}

}  // namespace
