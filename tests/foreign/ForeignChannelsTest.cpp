// Listing the grids of foreign files and the mapping strings proposed from them, through the
// test plug-ins (loaded process-wide once, as a host does).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foreign/DefaultMappings.h"
#include "foreign/ForeignChannels.h"
#include "foreign/PlugInLoader.h"
#include "oskloader/oskloader.h"
#include "support/TempDir.h"

namespace {

using osk::test::TempDir;

// Each test writes small text files that the test plug-ins read as grids, then asks the library
// for their names or for a mapping. gtest builds a new fixture object per test, so each test has
// its own directory, while the loader is set up once for the whole suite.
class ForeignChannels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(
            initalizeOskaLoader((std::string(OSK_TEST_PLUGIN_DIR) + "/ready").c_str(), "t", 0), 3);
    }
    // A grid file holding the grids (name, flag).
    std::string gridFile(const std::string& name,
                         std::vector<std::pair<const char*, int>> grids) const {
        // One "grid name flag" line per grid, without values or a resolution, which is enough for
        // calls that only list names.
        std::string text;
        for (const auto& g : grids)
            text += "grid " + std::string(g.first) + " " + std::to_string(g.second) + "\n";
        return dir.write(name, text);
    }
    // Expects result 1 even where the proposed text is empty: finding nothing to map is not a
    // failure, only a text that does not fit is.
    std::string proposal(const std::string& file) const {
        // The buffer starts uninitialised, so the call must write a terminator on every path, the
        // one for a missing file included.
        char out[256];
        EXPECT_EQ(oskGenerateDefaultChannelMappings(out, sizeof out, file.c_str()), 1);
        return out;
    }
    TempDir dir;
};

TEST_F(ForeignChannels, ProposesMappingsFromTheNameTables) {
    // The extension picks the name table, in either case of its letters: VelocitiesX is channel 6
    // in g.f3d but 4 in g.vdb. In i.vdb the name Density is not in the table, so it enters by the
    // smoke fallback and lands after temperature although the file lists it first; in i.f3d the
    // table knows it and the grid order holds.
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, int>> grids;
        const char* mapping;
    } cases[] = {
        {"a.vdb",
         {{"density", 0}, {"vel.x", 1}, {"vel.y", 1}, {"vel.z", 1}},
         "2,density;4,vel.x;5,vel.y;6,vel.z;"},
        {"b.vdb", {{"surface", 0}}, "1,surface;"},
        {"c.vdb", {{"fluid_density", 0}}, "1,fluid_density;"},
        // The smoke fallback: the first unknown grid whose flag is clear, when nothing is smoke.
        {"d.vdb",
         {{"temperature", 0}, {"odd", 1}, {"mystery", 0}, {"other", 0}},
         "1,temperature;2,mystery;"},
        {"e.vdb", {{"Smoke", 0}, {"mystery", 0}}, "2,Smoke;"},
        {"f.vdb", {{"temperature", 0}, {"mystery", 1}}, "1,temperature;"},
        {"g.f3d", {{"VelocitiesX", 0}}, "6,VelocitiesX;"},
        {"g.vdb", {{"VelocitiesX", 0}}, "4,VelocitiesX;"},
        {"h.f3d", {{"Temperature", 0}}, "1,Temperature;"},
        {"i.f3d", {{"Density", 0}, {"temperature", 0}}, "2,Density;1,temperature;"},
        {"i.vdb", {{"Density", 0}, {"temperature", 0}}, "1,temperature;2,Density;"},
        // Axis letters of either case; the capitals of the table stay.
        {"j.f3d",
         {{"velocity(x)", 0}, {"velocity(Y)", 0}, {"v_mac(z)", 0}, {"velocity(y)", 0}},
         "4,velocity(x);5,velocity(Y);6,v_mac(z);5,velocity(y);"},
        // Mappings keep the grid order, and several grids may feed one channel.
        {"k.vdb", {{"vel.z", 0}, {"Smoke", 0}, {"density", 0}}, "6,vel.z;2,Smoke;2,density;"},
        {"l.VDB", {{"rest.x", 0}, {"Fuel_mrl", 0}}, "7,rest.x;10,Fuel_mrl;"},
        {"m.vdb", {}, ""},
        {"n.osk", {{"density", 0}}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(proposal(gridFile(c.file, c.grids)), c.mapping) << c.file;
    EXPECT_EQ(proposal(dir.file("missing.vdb")), "");
    // Preset to "x" so that an empty result shows the call wrote the terminator and did not merely
    // leave the buffer alone.
    char out[8] = "x";
    EXPECT_EQ(oskGenerateDefaultChannelMappings(out, sizeof out, nullptr), 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(oskGenerateDefaultChannelMappings(out, sizeof out, ""), 1);
    std::string file = gridFile("cut.vdb", {{"density", 0}});
    // "2,density;" has 10 characters and needs 11 bytes; 8 bytes hold 7 characters and the
    // terminator, and the 0 reports the cut.
    EXPECT_EQ(oskGenerateDefaultChannelMappings(out, sizeof out, file.c_str()), 0);
    EXPECT_STREQ(out, "2,densi");
}

TEST_F(ForeignChannels, ProposesTheGridsCommonToolsWrite) {
    // A standby name gives way to the preferred one wherever the two stand in the file: in
    // smoke.vdb flame comes before fuel and is still dropped. In rest.f3d the name rest.x, channel
    // 7 in a VDB file, is unknown, and its set flag keeps it from becoming the smoke fallback.
    struct Case {
        const char* file;
        std::vector<std::pair<const char*, int>> grids;
        const char* mapping;
    } cases[] = {
        // A pyro export: heat stands by for temperature, flame for fuel.
        {"pyro.vdb",
         {{"density", 0},
          {"temperature", 0},
          {"heat", 0},
          {"flame", 0},
          {"vel.x", 1},
          {"vel.y", 1},
          {"vel.z", 1},
          {"Cd.x", 1},
          {"Cd.y", 1},
          {"Cd.z", 1}},
         "2,density;1,temperature;10,flame;4,vel.x;5,vel.y;6,vel.z;7,Cd.x;8,Cd.y;9,Cd.z;"},
        // A smoke cache without temperature: heat takes its place; fuel keeps channel 10.
        {"smoke.vdb",
         {{"flame", 0},
          {"heat", 0},
          {"fuel", 0},
          {"velocity.x", 1},
          {"velocity.y", 1},
          {"velocity.z", 1},
          {"color.x", 1},
          {"color.y", 1},
          {"color.z", 1},
          {"density", 0}},
         "1,heat;10,fuel;4,velocity.x;5,velocity.y;6,velocity.z;7,color.x;8,color.y;9,color.z;"
         "2,density;"},
        // A dropped standby grid is not the smoke fallback.
        {"hot.vdb", {{"temperature", 0}, {"heat", 0}}, "1,temperature;"},
        {"v.vdb", {{"v.X", 1}, {"v_y", 1}, {"V.z", 1}, {"foo.x", 0}}, "4,v.X;5,v_y;6,V.z;2,foo.x;"},
        {"fluid.f3d",
         {{"density", 0},
          {"temperature", 0},
          {"fuel", 0},
          {"velocity(x)", 1},
          {"velocity(y)", 1},
          {"velocity(z)", 1},
          {"color(x)", 1},
          {"TextureCoord(Y)", 1}},
         "2,density;1,temperature;10,fuel;4,velocity(x);5,velocity(y);6,velocity(z);7,color(x);"
         "8,TextureCoord(Y);"},
        // Each table keeps the vectors only it knows.
        {"rest.f3d", {{"rest.x", 1}, {"TextureCoord.z", 1}}, "9,TextureCoord.z;"},
    };
    for (const auto& c : cases) EXPECT_EQ(proposal(gridFile(c.file, c.grids)), c.mapping) << c.file;
}

TEST_F(ForeignChannels, ListsGridNamesWithTheirFlags) {
    // The flag 7 comes back as 1 below: a listed flag is reduced to clear or set.
    std::string file = gridFile("a.f3d", {{"density", 0}, {"vel(x)", 7}, {"temperature", 0}});
    struct Case {
        int index, result, flag;
        const char* name;
    } cases[] = {{0, 1, 0, "density"},
                 {1, 1, 1, "vel(x)"},
                 {2, 1, 0, "temperature"},
                 {3, -1, 99, "untouched"},
                 {-1, -1, 99, "untouched"}};
    // Name and flag are preset so that an index outside the list, 3 or -1 here, can be seen to
    // leave both outputs as they were.
    for (const auto& c : cases) {
        char name[32] = "untouched";
        int flag = 99;
        EXPECT_EQ(oskGet3rdPartyChannelName(name, sizeof name, &flag, file.c_str(), c.index),
                  c.result);
        EXPECT_EQ(flag, c.flag);
        EXPECT_STREQ(name, c.name);
    }
    // Four bytes hold "tem" and its terminator; the cut name is still delivered, with result 0 in
    // place of 1.
    char name[4];
    int flag = 0;
    EXPECT_EQ(oskGet3rdPartyChannelName(name, sizeof name, &flag, file.c_str(), 2), 0);
    EXPECT_STREQ(name, "tem");
    // The content is a valid grid line, but no plug-in serves the extension, so the answer is -1,
    // as for an index without a grid.
    std::string text = dir.write("a.txt", "grid density 0\n");
    EXPECT_EQ(oskGet3rdPartyChannelName(name, sizeof name, &flag, text.c_str(), 0), -1);
}

TEST_F(ForeignChannels, ASequenceListsTheUnionOfItsFrames) {
    // vel is in both frames with different flags, so the list shows which frame's entry was kept.
    gridFile("s_0001.vdb", {{"density", 0}, {"vel", 0}});
    gridFile("s_0002.vdb", {{"vel", 1}, {"temperature", 0}});
    gridFile("s_2.vdb", {{"ignored", 0}});  // not the pattern filled in with its number
    ChannelList list;
    listForeignChannels(dir.file("s_####.vdb").c_str(), list);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list[i].name.text());
    // Frames come in the order the directory lists them.
    std::vector<std::string> firstFirst{"density", "vel", "temperature"};
    std::vector<std::string> secondFirst{"vel", "temperature", "density"};
    EXPECT_TRUE(names == firstFirst || names == secondFirst) << ::testing::PrintToString(names);
    bool firstListedFirst = names == firstFirst;
    // vel is entry 1 if s_0001 was listed first and entry 0 otherwise. Its flag is clear in s_0001
    // and set in s_0002, so it must be set exactly when s_0002 came first.
    EXPECT_EQ(list[firstListedFirst ? 1 : 0].flag != 0, !firstListedFirst);  // first vel wins

    // vel has no axis letter and maps to nothing, and density already feeds channel 2, so vel does
    // not become the smoke fallback even where its flag is clear.
    EXPECT_EQ(proposal(dir.file("s_####.vdb")),
              firstListedFirst ? "2,density;1,temperature;" : "1,temperature;2,density;");
}

TEST_F(ForeignChannels, ThreadManagerGoesToReadyPlugIns) {
    // A null manager is enough to see that the call reports success with the plug-ins loaded; the
    // release is paired with it and gets the same pointer.
    EXPECT_TRUE(setPluginThreadManager(nullptr));
    releasePluginThreadManager(nullptr);
}

}  // namespace
