// What a plug-in builds with the helpers of oskloader/plugin.h must be exactly what the library's
// own CharString and iArray make and release (the sanitizer build checks the releases).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foreign/GridMapping.h"
#include "oskloader/plugin.h"

namespace {

TEST(PlugInBoundary, StringsMadeByAPlugInAreLibraryStrings) {
    for (const char* text : {"", "density", "a name long enough to need a bigger block..."}) {
        CharString s;
        CharString own(text);
        char* old = s.data();
        char* chars = oskplugin::newString(text);
        ASSERT_NE(chars, nullptr);
        // Hand the block to a CharString the way a plug-in fills a record.
        std::memcpy(static_cast<void*>(&s), &chars, sizeof chars);
        delete[](old - sizeof(oskplugin::StringHeader));
        EXPECT_EQ(s.length(), own.length());
        EXPECT_EQ(s.capacity(), own.capacity());
        EXPECT_EQ(std::string(s.text()), text);
        s += "!";  // the library grows it like its own
        EXPECT_EQ(std::string(s.text()), std::string(text) + "!");
    }
}

TEST(PlugInBoundary, AppendedChannelsGrowAndReleaseLikeTheLibrarysArray) {
    ChannelList list;
    ChannelList reference;
    auto* view = reinterpret_cast<oskplugin::ChannelList*>(&list);
    for (int i = 0; i < 40; ++i) {
        std::string name = "grid" + std::to_string(i);
        ASSERT_TRUE(oskplugin::appendChannel(view, name.c_str(), i % 3 == 0));
        ASSERT_TRUE(reference.Add(CacheIO::AvailableChannels(name.c_str(), false)));
        EXPECT_EQ(list.Count(), i + 1);
        EXPECT_EQ(list.Capacity(), reference.Capacity());
    }
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(list[i].name, reference[i].name);
        EXPECT_EQ(list[i].flag != 0, i % 3 == 0);
    }
    list.SetSize(3);  // the library destroys the plug-in's names and blocks
    EXPECT_EQ(std::string(list[2].name.text()), "grid2");
}

TEST(PlugInBoundary, MappingRecordsReadAsThePlugInSeesThem) {
    GridMappingList list;
    list.Add(CacheIO::GridMapping("density", 2));
    list.Add(CacheIO::GridMapping("vel.x", 4));
    const auto* records = reinterpret_cast<const oskplugin::GridMapping*>(list.Data());
    EXPECT_STREQ(records[0].name, "density");
    EXPECT_EQ(records[0].channel, 2);
    EXPECT_EQ(records[1].factor, 1.0f);
    EXPECT_EQ(records[1].reserved, 0);
    EXPECT_STREQ(records[1].name, "vel.x");
}

}  // namespace
