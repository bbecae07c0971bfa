// osk stats, dump and diff: what a channel's values are, the values themselves, and how far two
// frames lie apart.
#include <gtest/gtest.h>

#include <cstring>

#include "frame/MirelanFrame.h"
#include "frame/PGroup.h"
#include "support/CacheFileBuilder.h"
#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {

// Checks the stats, dump and diff commands against values that can be worked out by hand or read
// by another route. A tiny hand-built frame gives exact statistics and cell values, while the
// sample sequence supplies particles and several frames at once. Expected particle values come
// from importing the same file with MirelanFrameData, so the dump is held against the loader's own
// answer. The exit statuses matter as much as the text: here 1 marks a request or comparison that
// fails on the data, and 2 a command line that does not make sense.
class OskInspect : public SampleSequence {
protected:
    // 2 x 2 x 2 cells of smoke, raw: 0 0 0 1 / 0 2 0 4 (x fastest).
    static std::string smallFrame() {
        // A cell's place in the list is x + 2y + 4z, so the value 1 at place 3 is cell (1,1,0), 2
        // at place 5 is (1,0,1) and 4 at place 7 is (1,1,1). Bit 2 of the mask and the record's
        // channel number 2 have to agree.
        return dir().write("small.osk",
                           CacheFileBuilder()
                               .magic()
                               .mask(1u << 2)
                               .grid(2, 2, 2, channelRecord(2, rawRecord({0, 0, 0, 1, 0, 2, 0, 4})))
                               .end()
                               .bytes());
    }
};

}  // namespace

TEST_F(OskInspect, StatsTellRangeMeanNonZeroBoxHistogramAndMemory) {
    Outcome r = runTool({"stats", smallFrame(), "-c", "smoke", "--bins", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The sum 7 over 8 cells gives 0.875, and 3 of 8 is 37.5%. The box takes the lowest and
    // highest index on each axis, so its corner (1,0,0) is itself a zero cell. Five zeros and the
    // 1 fall in the first bin; 2 opens the second, which also includes its upper end 4. Eight
    // floats take 32 bytes.
    for (const char* part :
         {"values     8 cells, min 0, max 4, mean 0.875",
          "non-zero   3 cells (37.5%) in the box (1, 0, 0) to (1, 1, 1)",
          "[0, 2)                            6 ", "[2, 4]                            2 ",
          "memory     32 B decoded, record 48 B (raw)"})
        EXPECT_TRUE(has(r.out, part)) << part << "\n" << r.out;

    r = runTool({"stats", frame(2), "-c", "embers"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* part :
         {"particles  240, kind 0x0", "id         [1000, 1239]", "position   x ["})
        EXPECT_TRUE(has(r.out, part)) << part << "\n" << r.out;
    r = runTool({"stats", pattern()});
    ASSERT_EQ(r.status, 0) << r.err;
    // With no channel named, each of the three frames yields 13 lines.
    EXPECT_EQ(lines(r.out).size(), 3u * 13u) << r.out;
}

TEST_F(OskInspect, DumpPrintsCellsAndParticles) {
    std::string small = smallFrame();
    Outcome r = runTool({"dump", small, "-c", "smoke", "--cell", "1,1,1"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(r.out).back(), "1 1 1 4");
    // The channel is given by number this time. Both corners of the box are included: y stays at 1
    // while x and z run over 0 and 1, which gives four cells with x changing fastest.
    r = runTool({"dump", small, "-c", "2", "--box", "0,1,0,1,1,1"});
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{"# " + small + "  i j k smoke", "0 1 0 0",
                                                      "1 1 0 1", "0 1 1 0", "1 1 1 4"}));
    // Cells run from 0 to 1 on each axis, so x = 2 lies just outside.
    EXPECT_EQ(runTool({"dump", small, "-c", "smoke", "--cell", "2,0,0"}).status, 1);

    // The sparks' IDs are not in order: a particle found by its ID is the one a host finds.
    MirelanFrameData f;
    ASSERT_EQ(f.ImportOsk(frame(2).c_str(), true, false), 0);
    IMirelanPrtGroup* sparks = f.particleGroupNamed("sparks");
    ASSERT_TRUE(sparks);
    long long id;
    // Reads the ID and the age of the particle at index 7; the dump's last two columns are
    // compared with them below.
    ASSERT_TRUE(sparks->particleValue(7, 10, &id));
    float age;
    ASSERT_TRUE(sparks->particleValue(7, 3, &age));
    // Picking by index and picking by ID must both print the same particle, the one at index 7.
    for (const std::vector<std::string>& pick :
         {std::vector<std::string>{"--particle", "7"}, {"--id", std::to_string(id)}}) {
        std::vector<std::string> args = {"dump", frame(2), "-g", "sparks"};
        args.insert(args.end(), pick.begin(), pick.end());
        r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> out = lines(r.out);
        ASSERT_EQ(out.size(), 2u) << r.out;
        EXPECT_TRUE(has(out[0],
                        "index position.x position.y position.z velocity.x velocity.y "
                        "velocity.z age id"))
            << out[0];
        EXPECT_EQ(out[1].rfind("7 ", 0), 0u) << out[1];
        // Builds the expected end of the line, the age to six significant digits and then the ID,
        // so the columns before it need not be known.
        char tail[64];
        std::snprintf(tail, sizeof tail, " %.6g %lld", age, id);
        EXPECT_EQ(out[1].substr(out[1].size() - std::strlen(tail)), tail) << out[1];
    }
    // Each set is a contradiction: a particle of a grid channel, a cell of a particle group, a
    // cell together with a box, or nothing chosen at all.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"-c", "smoke", "--particle", "1"},
          {"-g", "sparks", "--cell", "1,1,1"},
          {"-c", "smoke", "--cell", "1,1,1", "--box", "0,0,0,1,1,1"},
          {}}) {
        std::vector<std::string> args = {"dump", frame(2)};
        args.insert(args.end(), wrong.begin(), wrong.end());
        EXPECT_EQ(runTool(args).status, 2);
    }
}

TEST_F(OskInspect, DiffWeighsDifferencesAgainstTheQuantisationStep) {
    std::string coarse = dir().path() + "/coarse_####.osk";
    // The #### in the output name is replaced by each frame's number, so frame 3 becomes
    // coarse_0003.osk.
    ASSERT_EQ(runTool({"convert", pattern(), coarse, "--bits", "8"}).status, 0);
    Outcome r = runTool({"diff", pattern(), coarse});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "b " + dir().path() + "/coarse_0003.osk")) << r.out;
    std::vector<std::string> smoke;
    for (const std::string& line : lines(r.out))
        if (line.rfind("  smoke ", 0) == 0) smoke.push_back(line);
    // One smoke line for each pair of frames compared.
    ASSERT_EQ(smoke.size(), 3u) << r.out;
    EXPECT_TRUE(has(smoke[0], "within one step")) << smoke[0];

    // Values changed by far more than a step, and frames that cannot be compared.
    MirelanFrameData f;
    ASSERT_EQ(f.ImportOsk(frame(1).c_str(), true, false), 0);
    std::string bytes = readFile(frame(1));
    // The search starts at byte 88 so that an equal run of bytes earlier in the file is not taken
    // for the record. The explicit length 3 fixes how many bytes are compared.
    std::size_t record = bytes.find(std::string("\x01\xFC\x02", 3), 4 + 8 + 52 + 24);
    ASSERT_NE(record, std::string::npos);
    // Overwrites 16 bytes, 40 to 55 past the match, and leaves the file's length as it was.
    for (std::size_t i = record + 40; i < record + 56; ++i) bytes[i] = '\x5A';
    r = runTool({"diff", frame(1), dir().write("changed.osk", bytes)});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_TRUE(has(r.out, "beyond one step")) << r.out;
    r = runTool({"diff", frame(1), smallFrame()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.out, "resolutions differ: 8 x 12 x 8 and 2 x 2 x 2")) << r.out;
    // A sequence against a single frame is refused as a wrong call, unlike the differing
    // resolutions above, which count as a difference.
    EXPECT_EQ(runTool({"diff", pattern(), frame(1)}).status, 2);
}
