// The osk subcommands on real files: a sample sequence, damaged copies of it and missing files;
// exit statuses, the shape of each output, the JSON and the PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "loader/MirelanFrame.h"
#include "support/CacheFileBuilder.h"
#include "support/TempDir.h"
#include "tests/tools/MiniJson.h"
#include "tests/tools/ToolRun.h"

namespace {
using namespace osk::test;
class OskTool : public SampleSequence {};
}  // namespace

TEST_F(OskTool, InfoGivesOneLinePerFrameAndALongForm) {
    Outcome r = runTool({"info", frame(1), frame(2)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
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

TEST_F(OskTool, InfoJsonParsesAndTellsTheSameFrame) {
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
    bool smoke = false;
    for (const JsonValue& c : f["channels"].items)
        if (c["name"].text == "smoke") smoke = c["max"].number > c["min"].number;
    EXPECT_TRUE(smoke);
    ASSERT_EQ(f["groups"].items.size(), 2u);
    EXPECT_EQ(f["groups"][0]["name"].text, "embers");
    EXPECT_EQ(f["groups"][0]["count"].number, 360);
    std::vector<double> methods;
    for (const JsonValue& g : f["groups"].items)
        for (const JsonValue& c : g["channels"].items) methods.push_back(c["method"].number);
    for (double m : {0.0, 1.0, 2.0, 3.0, 4.0})
        EXPECT_NE(std::find(methods.begin(), methods.end(), m), methods.end()) << m;
    EXPECT_EQ(f["groups"][1]["kind"].number, 0x30000);
}

TEST_F(OskTool, InfoJsonStaysValidForAnyBytesInNames) {
    using osk::test::CacheFileBuilder;
    const std::string name("f\xFFoam \"\\\n\xC3\xA9", 11);
    CacheFileBuilder f(4);
    f.magic().end().dataOffsetWord();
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

TEST_F(OskTool, ConvertReencodesASequenceThatStillChecks) {
    std::string out = dir().path() + "/coarse/c_####.osk";
    Outcome r = runTool({"convert", dir().path() + "/seq/smoke_####.osk", out, "--bits", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"ls", dir().path() + "/coarse"}).out, "c_####.osk [1-3]\n");
    r = runTool({"check", dir().path() + "/coarse/c_0002.osk"});
    EXPECT_EQ(r.status, 0) << r.out;
    r = runTool({"info", "--json", dir().path() + "/coarse/c_0002.osk", frame(2)});
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc));
    // The particles are carried over as they were; the grid keeps its channels.
    EXPECT_EQ(doc[0]["groups"][0]["channels"][0]["bytes"].number,
              doc[1]["groups"][0]["channels"][0]["bytes"].number);
    EXPECT_EQ(doc[0]["mask"].number, doc[1]["mask"].number);

    r = runTool({"convert", frame(1), dir().path() + "/single.osk", "--bits", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"check", dir().path() + "/single.osk"}).status, 0);
    EXPECT_EQ(
        runTool({"convert", dir().path() + "/seq/smoke_####.osk", dir().file("one.osk")}).status,
        1);
}

#ifdef OSK_VDBLINK_DIR
TEST_F(OskTool, ConvertGoesToOpenVdbAndBackWithTheSameValues) {
    std::string vdb = dir().path() + "/vdb/smoke_####.vdb";
    Outcome r = runTool(
        {"convert", dir().path() + "/seq/smoke_####.osk", vdb, "--plugins", OSK_VDBLINK_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string back = dir().path() + "/back.osk";
    r = runTool({"convert", dir().path() + "/vdb/smoke_0002.vdb", back, "--bits", "20", "--plugins",
                 OSK_VDBLINK_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"check", back}).status, 0);
    // info reads an OpenVDB frame through the same plug-in.
    r = runTool({"info", dir().path() + "/vdb/smoke_0002.vdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("smoke_0002.vdb  frame "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("8x12x8  temperature smoke speed velocity"), std::string::npos) << r.out;

    MirelanFrameData original, returned;
    ASSERT_EQ(original.ImportOsk(frame(2).c_str(), true, false), 0);
    ASSERT_EQ(returned.ImportOsk(back.c_str(), true, false), 0);
    EXPECT_EQ(returned.frameNumber, 2);
    for (int k : {1, 2, 4, 5, 6, 7, 8, 9, 10}) {
        const float* a = original.channelData(k);
        const float* b = returned.channelData(k);
        ASSERT_TRUE(a && b) << k;
        for (std::int64_t i = 0; i < original.cellCount(); ++i)
            ASSERT_EQ(a[i], b[i]) << "channel " << k << " cell " << i;
    }
}
#endif
