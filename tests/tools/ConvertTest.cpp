// osk convert: what it writes, what it refuses, and what it says it could not carry.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "frame/ChannelRecords.h"
#include "frame/MirelanFrame.h"
#include "tests/tools/MiniJson.h"
#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {
// Gives the convert tests their own suite name over the shared sample sequence.
class OskConvert : public SampleSequence {};
}  // namespace

TEST_F(OskConvert, RefusesOutputTypesItCannotWrite) {
    // The last extension decides: "out.osk.tmp" is refused although it contains .osk, and so is a
    // name with no extension.
    for (const char* name : {"out.f3d", "out.exr", "out", "out.osk.tmp"}) {
        std::string out = dir().file(name);
        Outcome r = runTool({"convert", frame(1), out});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_TRUE(has(r.err, name)) << r.err;
        // The refusal must come before the output is created.
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
    }
}

TEST_F(OskConvert, ReencodesASequenceThatStillChecks) {
    // The #### stands for the frame number in four digits, so smoke_0002.osk becomes c_0002.osk.
    // The test does not create the coarse directory itself; convert has to.
    std::string out = dir().path() + "/coarse/c_####.osk";
    Outcome r = runTool({"convert", dir().path() + "/seq/smoke_####.osk", out, "--bits", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"ls", dir().path() + "/coarse"}).out, "c_####.osk [1-3]\n");
    r = runTool({"check", dir().path() + "/coarse/c_0002.osk"});
    EXPECT_EQ(r.status, 0) << r.out;
    // With two files the JSON is an array in argument order: doc[0] is the converted frame, doc[1]
    // its source.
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
}

TEST_F(OskConvert, ConvertsARangeOfASequenceInParallelAsItWouldOneByOne) {
    const std::string serial = dir().path() + "/serial/s_####.osk";
    const std::string parallel = dir().path() + "/parallel/p_####.osk";
    // Both runs use 12 bits, as the comparison of whole files below needs the same encoding
    // settings; only the number of jobs and the frame range differ.
    Outcome r = runTool({"convert", pattern(), serial, "--jobs", "1", "--bits", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTool({"convert", pattern(), parallel, "--jobs", "3", "--frames", "2-3", "--bits", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "converted 2 frames of " + pattern() + " to " + parallel + "\n");
    // Frame 1 is absent and the others keep their source numbers instead of starting again at 1.
    EXPECT_EQ(runTool({"ls", dir().path() + "/parallel"}).out, "p_####.osk [2-3]\n");
    for (const char* n : {"2", "3"})
        EXPECT_EQ(readFile(dir().path() + "/serial/s_000" + n + ".osk"),
                  readFile(dir().path() + "/parallel/p_000" + n + ".osk"))
            << n;
    // A range that matches no frame is a failed run with status 1, not a usage error with status
    // 2.
    r = runTool({"convert", pattern(), parallel, "--frames", "7-9"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "no frames of " + pattern() + " in 7-9")) << r.err;
}

TEST_F(OskConvert, RefusesOptionsThatDoNothingTogether) {
    const std::string out = dir().file("out.osk");
    // In order: bits together with a step, bits and passes for an OpenVDB output, a frame range
    // for a single input, a sequence into a single file, and a range that runs backwards.
    const std::vector<std::vector<std::string>> cases = {
        {frame(1), out, "--bits", "8", "--step", "0.01"},
        {frame(1), dir().file("out.vdb"), "--bits", "8"},
        {frame(1), dir().file("out.vdb"), "--passes", "2"},
        {frame(1), out, "--frames", "1-2"},
        {pattern(), out},
        {pattern(), dir().path() + "/r_####.osk", "--frames", "3-1"},
    };
    for (const std::vector<std::string>& options : cases) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), options.begin(), options.end());
        Outcome r = runTool(args);
        EXPECT_EQ(r.status, 2) << options[2];
        // One line of error and nothing more, so the reason is not buried in usage text.
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // A step alone quantises with that step.
    Outcome r = runTool({"convert", frame(1), out, "--step", "0.01"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = runTool({"stats", out, "-c", "smoke"});
    EXPECT_TRUE(has(r.out, "step 0.01\n")) << r.out;
}

#ifdef OSK_VDBLINK_DIR
TEST_F(OskConvert, GoesToOpenVdbAndBackWithTheSameValuesAndFrameInformation) {
    std::string vdb = dir().path() + "/vdb/smoke_####.vdb";
    Outcome r = runTool(
        {"convert", dir().path() + "/seq/smoke_####.osk", vdb, "--plugins", OSK_VDBLINK_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    // What OpenVDB files cannot hold is said, once for the sequence.
    EXPECT_EQ(r.err,
              "osk convert: warning: particle groups embers, sparks of 3 frames are not "
              "written: an OpenVDB output holds the grid only\n");
    std::string back = dir().path() + "/back.osk";
    // Encoded with 20 bits for the return trip, since the loop at the end asks for equal values.
    r = runTool({"convert", dir().path() + "/vdb/smoke_0002.vdb", back, "--bits", "20", "--plugins",
                 OSK_VDBLINK_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"check", back}).status, 0);
    // info reads an OpenVDB frame through the same plug-in.
    r = runTool({"info", dir().path() + "/vdb/smoke_0002.vdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("smoke_0002.vdb  frame "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("8x12x8  temperature smoke speed velocity"), std::string::npos) << r.out;

    // The frame number, time, step and comment travel as the file's metadata.
    r = runTool({"info", "--json", frame(2), dir().path() + "/vdb/smoke_0002.vdb", back});
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    for (std::size_t i : {1u, 2u}) {
        for (const char* field : {"frame", "time", "step"})
            EXPECT_EQ(doc[i][field].number, doc[0][field].number) << i << " " << field;
        EXPECT_EQ(doc[i]["comment"].text, doc[0]["comment"].text) << i;
    }

    MirelanFrameData original, returned;
    // Both imports must return 0, or the cell loops below would compare frames that were not read.
    ASSERT_EQ(original.ImportOsk(frame(2).c_str(), true, false), 0);
    ASSERT_EQ(returned.ImportOsk(back.c_str(), true, false), 0);
    EXPECT_EQ(returned.frameNumber, 2);
    // A value within half a quantisation step of the background (0) was written as background.
    for (int k : {1, 2, 4, 5, 6, 7, 8, 9, 10}) {
        const float* a = original.channelData(k);
        const float* b = returned.channelData(k);
        ASSERT_TRUE(a && b) << k;
        // With a step of 0.01, a value of 0.004 may come back as 0, but 0.006 must come back
        // exactly.
        const float halfStep = storedChannelStep(original, k) * 0.5f;
        for (std::int64_t i = 0; i < original.cellCount(); ++i)
            ASSERT_TRUE(a[i] == b[i] || (b[i] == 0.0f && std::fabs(a[i]) <= halfStep))
                << "channel " << k << " cell " << i << ": " << a[i] << " " << b[i];
    }
}
#endif
