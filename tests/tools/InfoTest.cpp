// osk info: one line, the long form and JSON for every frame named, failed ones included.
#include <gtest/gtest.h>

#include "support/CacheFileBuilder.h"
#include "tests/tools/MiniJson.h"
#include "tests/tools/ToolRun.h"
#include "tools/osk/TextFormat.h"

using namespace osk::test;

namespace {
// Runs the tool's info command through runTool and compares its exit status and output with what
// the frames are known to hold. The inputs are sample frames, a file assembled field by field, a
// path that does not exist and, where the OpenVDB plug-in is built, a converted frame read back
// under a mapping. JSON output goes through JsonParser first, so those checks compare parsed
// values and do not depend on spacing or key order. The last test calls the number formatter
// directly, without running the tool.
class OskInfo : public SampleSequence {};
}  // namespace

TEST_F(OskInfo, GivesOneLinePerFrameAndALongForm) {
    Outcome r = runTool({"info", frame(1), frame(2)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The time is
    // 1/24 = 0.0416667 to six significant digits.
    EXPECT_EQ(out[0].rfind("smoke_0001.osk  frame 1  time 0.0416667  8x12x8  ", 0), 0u) << out[0];
    for (const char* part : {"temperature", "smoke", "speed", "velocity", "colour", "fuel",
                             "groups embers(120) sparks(50)"})
        EXPECT_NE(out[0].find(part), std::string::npos) << part << " in " << out[0];

    r = runTool({"info", "-l", frame(2)});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* part : {"resolution  8 x 12 x 8 (768 cells)", "transform", "grid channels",
                             " 2 smoke", "packed colour", "zlib", "raw",
                             "comment     oskloader sample: a smoke plume, frame 2 of 3"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}

// A key that is absent reads as a shared null value with number 0 and no items. A renamed or
// dropped field therefore fails the comparison below instead of stopping the test with an
// exception.
TEST_F(OskInfo, JsonParsesAndTellsTheSameFrame) {
    Outcome r = runTool({"info", "--json", frame(3)});
    ASSERT_EQ(r.status, 0) << r.err;
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    ASSERT_EQ(doc.kind, JsonValue::Array);
    ASSERT_EQ(doc.items.size(), 1u);
    const JsonValue& f = doc[0];
    EXPECT_EQ(f["frame"].number, 3);
    EXPECT_EQ(f["resolution"][1].number, 12);
    EXPECT_EQ(f["transform"].items.size(), 12u);
    // Stays false both when no channel is called smoke and when its range is empty, so one check
    // covers the two cases.
    bool smoke = false;
    for (const JsonValue& c : f["channels"].items)
        if (c["name"].text == "smoke") smoke = c["max"].number > c["min"].number;
    EXPECT_TRUE(smoke);
    ASSERT_EQ(f["groups"].items.size(), 2u);
    EXPECT_EQ(f["groups"][0]["name"].text, "embers");
    EXPECT_EQ(f["groups"][0]["count"].number, 360);
    // Methods are pooled over both groups: the five expected ones need to occur somewhere in the
    // frame, not in each group. Small whole numbers are exact in a double, so equality is a sound
    // search here.
    std::vector<double> methods;
    for (const JsonValue& g : f["groups"].items)
        for (const JsonValue& c : g["channels"].items) methods.push_back(c["method"].number);
    for (double m : {0.0, 1.0, 2.0, 3.0, 4.0})
        EXPECT_NE(std::find(methods.begin(), methods.end(), m), methods.end()) << m;
    EXPECT_EQ(f["groups"][1]["kind"].number, 0x30000);
}

TEST_F(OskInfo, JsonStaysValidForAnyBytesInNames) {
    // The explicit length 11 counts bytes: f, FF, three letters, a space, a quote, a backslash, a
    // newline and the pair C3 A9. FF is never valid in UTF-8, while C3 A9 is one valid character,
    // so the name mixes both with characters that JSON must escape.
    const std::string name("f\xFFoam \"\\\n\xC3\xA9", 11);
    CacheFileBuilder f(4);
    f.magic().end().dataOffsetWord();
    // The string in this chunk comes back below as the first group's name, and the one in chunk
    // 1001 as the frame's comment.
    f.chunk(1000, CacheFileBuilder()
                      .i32(1)
                      .str(name)
                      .i32(3)
                      .i32(1)
                      .i32(0)
                      .f32(0)
                      .f32(0)
                      .f32(0)
                      .f32(1)
                      .f32(1)
                      .f32(1)
                      .bytes());
    f.separator().chunk(1001, CacheFileBuilder().str("tab\there").bytes());
    f.endChunks().trailer();
    std::string path = dir().write("names.osk", f.bytes());
    Outcome r = runTool({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    EXPECT_EQ(doc[0]["groups"][0]["name"].text, name);
    EXPECT_EQ(doc[0]["comment"].text, "tab\there");
}

// The missing file stands between two good ones: its entry must keep its place, and the frame
// after it must still be read although the exit status is 1.
TEST_F(OskInfo, JsonGivesAFailedFileAnEntryWithItsError) {
    std::string missing = dir().path() + "/missing.osk";
    Outcome r = runTool({"info", "--json", frame(1), missing, frame(2)});
    EXPECT_EQ(r.status, 1);
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    ASSERT_EQ(doc.items.size(), 3u) << r.out;
    EXPECT_EQ(doc[0]["frame"].number, 1);
    // Null is the kind of a JSON null and also of an absent key, so either form passes for a frame
    // that was read.
    EXPECT_EQ(doc[0]["error"].kind, JsonValue::Null);
    EXPECT_EQ(doc[1]["file"].text, missing);
    EXPECT_EQ(doc[1]["error"].text, "no such file");
    EXPECT_EQ(doc[1]["frame"].kind, JsonValue::Null);
    EXPECT_EQ(doc[2]["frame"].number, 2);
}

#ifdef OSK_VDBLINK_DIR
TEST_F(OskInfo, AForeignFrameTellsWhichGridBecameWhichChannelAndWhichWereLeftOut) {
    const std::string vdb = dir().file("mapped.vdb");
    ASSERT_EQ(runTool({"convert", frame(2), vdb, "--plugins", OSK_VDBLINK_DIR}).status, 0);
    // Each pair is a channel number and a grid name. Channels 4 and 5 get their grids but no pair
    // names one for the third velocity component, so both are left out; channel 9 names a grid the
    // file does not have.
    const std::string mapping = "2,Smoke_mrl;4,VelocityX_mrl;5,VelocityY_mrl;9,nosuch;";
    Outcome r = runTool({"info", "-l", vdb, "--mapping", mapping});
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline added to each expected line makes the match run to the line's end, so nothing
    // may follow the stated reason.
    for (const char* line :
         {"  mapping     \"2,Smoke_mrl;4,VelocityX_mrl;5,VelocityY_mrl;9,nosuch;\"",
          "    Smoke_mrl            -> 2 smoke",
          "    VelocityX_mrl        -> 4 vel.x         left out: velocity needs all three "
          "components",
          "    nosuch               -> 9 blue          not in the file",
          "    Temperature_mrl                         left out: no mapping names it"})
        EXPECT_TRUE(has(r.out, std::string(line) + "\n")) << line << "\n" << r.out;
    // Collects the grid channel lines of smoke and vel.x, the two that could appear. The size
    // check then shows that a mapped grid which was left out is not listed as a channel.
    std::vector<std::string> grid;
    for (const std::string& line : lines(r.out))
        if (line.rfind("     2 smoke ", 0) == 0 || line.rfind("     4 vel.x ", 0) == 0)
            grid.push_back(line);
    ASSERT_EQ(grid.size(), 1u) << r.out;  // the velocity was left out
    // The suffix " imported" is 9 characters. The prefix matched above is already 13 long, so
    // substr cannot start before the line.
    EXPECT_EQ(grid[0].substr(grid[0].size() - 9), " imported") << grid[0];

    r = runTool({"info", "--json", vdb, "--mapping", mapping});
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    const JsonValue& sources = doc[0]["sources"];
    // Indexing an array past its end throws, so the size is asserted before the entries are read.
    ASSERT_GE(sources.items.size(), 4u);
    EXPECT_EQ(sources[0]["grid"].text, "Smoke_mrl");
    EXPECT_TRUE(sources[0]["imported"].boolean);
    EXPECT_EQ(sources[1]["channel"].number, 4);
    EXPECT_FALSE(sources[1]["imported"].boolean);

    // The same mapping reaches check and preview.
    r = runTool({"check", vdb, "--mapping", mapping});
    EXPECT_EQ(r.out, vdb + ": ok, 1 grid channel imported and 0 particle channels decoded\n");
    r = runTool({"preview", vdb, "--mapping", mapping, "-c", "vel.x", "-o", dir().file("v.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "this frame has smoke")) << r.err;
}
#endif

// Negative zero equals zero in a comparison, yet printf-style formatting prints it as "-0", so the
// sign needs handling of its own.
TEST(OskTextFormat, NumbersAreSixDigitsAndZeroHasNoSign) {
    // A range that ends at -0 (a channel of non-positive values) reads [-0.75, 0].
    EXPECT_EQ(osktool::number(-0.0), "0");
    EXPECT_EQ(osktool::number(-0.75), "-0.75");
    EXPECT_EQ(osktool::number(1.0 / 3), "0.333333");
}
