// The osk subcommands on real files: a sample sequence, damaged copies of it and missing files;
// exit statuses, the shape of each output, the JSON and the PNG.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "frame/ChannelRecords.h"
#include "frame/MirelanFrame.h"
#include "support/CacheFileBuilder.h"
#include "support/TempDir.h"
#include "tests/tools/MiniJson.h"
#include "tools/osk/Commands.h"

using osk::test::JsonParser;
using osk::test::JsonValue;
using osk::test::readFile;
using osk::test::TempDir;

namespace {

// status is the value runOsk returned in this process, not the wait status of a child; out and err
// hold what that one call printed.
struct Outcome {
    int status;
    std::string out, err;
};

// Runs `osk args...` in this process with its standard streams caught.
Outcome runTool(std::vector<std::string> args) {
    // The program name takes the place of argv[0]. It has to go in before the pointers below are
    // taken, because inserting moves the strings. args is the function's own copy, so the
    // characters are writable and live until the command has returned.
    args.insert(args.begin(), "osk");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    std::ostringstream out, err;
    // Swapping the stream buffers catches what the command writes through std::cout and std::cerr.
    // The old buffers must be back before this function returns, since the string streams that own
    // the new ones end with it.
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    int status = osktool::runOsk(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {status, out.str(), err.str()};
}

// A newline at the end adds no empty entry: a text of two finished lines gives 2 entries and an
// empty text gives none, so the tests can take size() as the number of lines printed.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// One sample sequence for the whole suite: 3 frames of 8 x 12 x 8 cells.
class OskTool : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, so the tests share the frames
    // and must not alter them; damaged() works on copies for that reason.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        Outcome r = runTool({"sample", dir_->path() + "/seq", "--frames", "3", "--size", "8"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string frame(int n) {
        char name[32];
        // The four padded digits match the names that sample writes: n = 2 gives
        // /seq/smoke_0002.osk, 19 characters, which fits the buffer with its end mark.
        std::snprintf(name, sizeof name, "/seq/smoke_%04d.osk", n);
        return dir_->path() + name;
    }
    // A copy of frame 1 with `edit` applied to its bytes.
    static std::string damaged(const std::string& name, void (*edit)(std::string&)) {
        // edit is a plain function pointer, so only lambdas without captures can be passed. The
        // result is what write() returns, which the tests use as the path of the copy.
        std::string bytes = readFile(frame(1));
        edit(bytes);
        return dir_->write(name, bytes);
    }
    static TempDir* dir_;
};
TempDir* OskTool::dir_ = nullptr;

}  // namespace

TEST_F(OskTool, EverySubcommandHasHelp) {
    for (const char* cmd : {"info", "check", "ls", "convert", "preview", "sample"}) {
        Outcome r = runTool({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        // Help that was asked for is ordinary output: it is looked for in out, not in err.
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << cmd << r.out;
    }
    EXPECT_NE(runTool({}).status, 0);
    EXPECT_NE(runTool({"frobnicate"}).status, 0);
}

TEST_F(OskTool, LsShowsTheSequenceWithItsGaps) {
    Outcome r = runTool({"ls", dir_->path() + "/seq"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each # stands for one digit of the padded number, and a sequence without gaps gets no
    // "missing" part.
    EXPECT_EQ(r.out, "smoke_####.osk [1-3]\n");

    TempDir gaps;
    // The files hold a single "x" and are no frames at all; ls still has to list them with status
    // 0, so the listing rests on names alone.
    for (const char* name :
         {"smoke_0001.osk", "smoke_0002.osk", "smoke_0004.osk", "smoke_0007.osk", "smoke_0008.osk",
          "smoke_0009.osk", "notes.txt", "fire_1.osk", "fire_3.osk"})
        gaps.write(name, "x");
    r = runTool({"ls", gaps.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The smoke numbers 1, 2, 4, 7, 8, 9 span 1-9 and leave out 3 and the run 5-6. The fire names
    // have one digit and so one #, and a name without a number stands as it is. The lines come
    // sorted by name, whatever order the files were written in.
    EXPECT_EQ(r.out,
              "fire_#.osk [1-3] missing 2\n"
              "notes.txt\n"
              "smoke_####.osk [1-9] missing 3, 5-6\n");
    // A pattern instead of a directory narrows the listing to that one sequence, with the same
    // gaps.
    r = runTool({"ls", gaps.path() + "/smoke_####.osk"});
    EXPECT_EQ(r.out, "smoke_####.osk [1-9] missing 3, 5-6\n");

    // A path that does not exist and, below, a pattern that matches nothing in an existing
    // directory both end with status 1.
    r = runTool({"ls", gaps.path() + "/nothing/here"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u);
    EXPECT_EQ(runTool({"ls", gaps.path() + "/rain_####.osk"}).status, 1);
}

TEST_F(OskTool, InfoGivesOneLinePerFrameAndALongForm) {
    Outcome r = runTool({"info", frame(1), frame(2)});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    // rfind with position 0 can match only at the start, so this is a prefix test. The time
    // 0.0416667 is 1/24 with six significant digits.
    EXPECT_EQ(out[0].rfind("smoke_0001.osk  frame 1  time 0.0416667  8x12x8  ", 0), 0u) << out[0];
    // The rest of the line is checked piece by piece, which leaves the order and spacing of the
    // channels free.
    for (const char* part : {"temperature", "smoke", "speed", "velocity", "colour", "fuel",
                             "groups embers(120) sparks(50)"})
        EXPECT_NE(out[0].find(part), std::string::npos) << part << " in " << out[0];

    r = runTool({"info", "-l", frame(2)});
    ASSERT_EQ(r.status, 0) << r.err;
    // The cell count is the product of the sides, 8 x 12 x 8 = 768. The space before "2 smoke"
    // keeps a number such as 12 from matching.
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
    // The root is an array with one object per file, even when a single file is asked for, so
    // scripts can treat both cases alike.
    ASSERT_EQ(doc.kind, JsonValue::Array);
    ASSERT_EQ(doc.items.size(), 1u);
    const JsonValue& f = doc[0];
    EXPECT_EQ(f["frame"].number, 3);
    EXPECT_EQ(f["resolution"][1].number, 12);
    EXPECT_EQ(f["transform"].items.size(), 12u);
    // Starting from false makes the test fail both when no channel is called smoke and when its
    // values are all the same, as max is then not above min.
    bool smoke = false;
    for (const JsonValue& c : f["channels"].items)
        if (c["name"].text == "smoke") smoke = c["max"].number > c["min"].number;
    EXPECT_TRUE(smoke);
    ASSERT_EQ(f["groups"].items.size(), 2u);
    EXPECT_EQ(f["groups"][0]["name"].text, "embers");
    // Frame 1 reports 120 embers in the test above and frame 3 reports 360, so the group grows
    // with the frame number.
    EXPECT_EQ(f["groups"][0]["count"].number, 360);
    // Gathers the method of each channel of both groups, to show that the sample uses each of the
    // methods 0 to 4 at least once. Other tests that read these frames then exercise all five. The
    // numbers are small whole ones, so comparing doubles for equality is exact.
    std::vector<double> methods;
    for (const JsonValue& g : f["groups"].items)
        for (const JsonValue& c : g["channels"].items) methods.push_back(c["method"].number);
    for (double m : {0.0, 1.0, 2.0, 3.0, 4.0})
        EXPECT_NE(std::find(methods.begin(), methods.end(), m), methods.end()) << m;
    EXPECT_EQ(f["groups"][1]["kind"].number, 0x30000);
}

TEST_F(OskTool, InfoJsonStaysValidForAnyBytesInNames) {
    using osk::test::CacheFileBuilder;
    // Eleven bytes that are hard to print as JSON: 0xFF, which never occurs in valid UTF-8, then a
    // quote, a backslash and a newline, which need escapes, and C3 A9, a valid two-byte character.
    // The hex escape ends at the "o" because that is no hex digit.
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
    // A tab is a control character, which JSON does not allow unescaped inside a string.
    f.separator().chunk(1001, CacheFileBuilder().str("tab\there").bytes());
    f.endChunks().trailer();
    std::string path = dir_->write("names.osk", f.bytes());
    Outcome r = runTool({"info", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    // The name has to come back byte for byte after printing and parsing, 0xFF included, not
    // merely as something that parses.
    EXPECT_EQ(doc[0]["groups"][0]["name"].text, name);
    EXPECT_EQ(doc[0]["comment"].text, "tab\there");
}

TEST_F(OskTool, CheckPassesGoodFramesAndNamesTheFaultOfDamagedOnes) {
    Outcome r = runTool({"check", frame(1), frame(2), frame(3)});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(lines(r.out).size(), 3u);
    EXPECT_NE(r.out.find("smoke_0001.osk: ok"), std::string::npos) << r.out;

    std::string cut = damaged("cut.osk", [](std::string& b) { b.resize(b.size() / 2); });
    std::string noMagic = damaged("nomagic.osk", [](std::string& b) { b[0] = 'X'; });
    // The first grid record's codec marker (word 2 of the block, behind tag 3's 5 words).
    std::string badRecord = damaged("badrecord.osk", [](std::string& b) {
        // The magic takes 4 bytes, tag 1 takes 8 and tag 2 takes 52, so tag 3 begins at byte 64.
        // Its five words end at 84, where the record block starts, and word 2 of the block is at
        // byte 92. Any change to the layout of these leading tags moves the target.
        std::size_t tag3 = 4 + 8 + 52;
        b[tag3 + 4 + 12 + 4 + 8] = '\x77';
    });
    std::string missing = dir_->path() + "/absent.osk";
    // Damaged and missing files stand between and after the good one to show that check goes on to
    // the end: it prints one line per argument, in their order, and a single fault is enough for
    // status 1.
    r = runTool({"check", frame(1), cut, noMagic, badRecord, missing});
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> out = lines(r.out);
    // Has to be fatal, because the lines below index out[0] to out[4].
    ASSERT_EQ(out.size(), 5u) << r.out;
    EXPECT_NE(out[0].find(": ok"), std::string::npos);
    EXPECT_NE(out[1].find("cut.osk: damaged: "), std::string::npos) << out[1];
    EXPECT_NE(out[2].find("nomagic.osk: damaged: broken file (no hdr)"), std::string::npos)
        << out[2];
    EXPECT_NE(out[3].find("badrecord.osk: damaged: grid channel 1 (temperature) does not decode"),
              std::string::npos)
        << out[3];
    EXPECT_NE(out[4].find("absent.osk: damaged: no such file"), std::string::npos) << out[4];
}

TEST_F(OskTool, CheckFlagsDamagedFilesOfEveryKind) {
    using osk::test::CacheFileBuilder;
    using osk::test::channelRecord;
    using osk::test::channelRecordWithLength;
    using osk::test::constantRecord;
    using osk::test::packedColourPayload;
    // A frame of 2 x 2 x 1 = 4 cells whose mask and record block are chosen apart, so that the two
    // can contradict each other. Bit k of the mask announces channel k.
    auto plain = [](const std::vector<std::int32_t>& block, std::uint32_t mask) {
        CacheFileBuilder f;
        f.magic().mask(mask).grid(2, 2, 1, block).end();
        return f.bytes();
    };
    // One group of one particle whose positions are the zlib stream `stored`.
    auto particles = [](const std::string& stored) {
        // The group is sound except for its stream: the length written before the stream is its
        // true size, so the fault lies in decoding and not in the framing.
        CacheFileBuilder f(4);
        f.magic().end().dataOffsetWord();
        f.chunk(1002, CacheFileBuilder()
                          .i32(1)
                          .str("foam")
                          .i32(0)
                          .i32(1)
                          .raw(std::string(8, '\0'))
                          .i32(1)
                          .i32(0)
                          .i32(1)
                          .i32(static_cast<std::int32_t>(stored.size()))
                          .raw(stored)
                          .bytes());
        f.endChunks().trailer();
        return f.bytes();
    };
    // Each case breaks one thing. The oversized record claims 40 words and is found with an empty
    // mask, so the block itself is checked. The cut packed colours are stored as channel 18 but
    // reported as 7 (red), one of the channels they unpack to. The particle stream is a two-byte
    // zlib header followed by a single byte.
    struct Case {
        const char* name;
        std::string bytes;
        const char* fault;
    } cases[] = {
        {"empty", "", "broken file"},
        {"no end tag", CacheFileBuilder().magic().frameNumber(1).bytes(), "broken file (0)"},
        {"negative block", CacheFileBuilder().magic().tag(3).i32(1).i32(1).i32(1).i32(-1).bytes(),
         "broken file (MirelanFrameData::ImportOsk bad comprDataSzInts!)"},
        {"unknown method", plain(channelRecord(2, std::string("\x01\xFC\x09", 3)), 1u << 2),
         "grid channel 2 (smoke) does not decode (Invalid cache file!!!)"},
        {"record past the block", plain(channelRecordWithLength(2, 40, constantRecord(4, 1)), 0),
         "grid record of channel 2 reaches past the record block"},
        {"colour stream cut",
         plain(channelRecord(18, packedColourPayload("12345678").substr(0, 12)), 1u << 18),
         "grid channel 7 (red) does not decode"},
        {"mask without record", plain({}, 1u << 4), "grid channel 4 (vel.x) does not decode"},
        {"particle stream cut", particles("x\x9c\x01"),
         "group foam channel 0 (position, zlib) does not decode"},
    };
    for (const Case& c : cases) {
        std::string path = dir_->write(std::string("damaged-") + c.name + ".osk", c.bytes);
        Outcome r = runTool({"check", path});
        EXPECT_EQ(r.status, 1) << c.name;
        // With ": damaged: " in front, the expected text must open the message and cannot match
        // somewhere further along in it.
        EXPECT_NE(r.out.find(std::string(": damaged: ") + c.fault), std::string::npos)
            << c.name << ": " << r.out;
    }
}

TEST_F(OskTool, AMissingOrBrokenFileIsAnErrorWithOneLine) {
    for (const char* cmd : {"info", "preview"}) {
        std::vector<std::string> args = {cmd, dir_->path() + "/absent.osk"};
        // preview also gets a channel and an output name, which leaves the absent file as the only
        // thing wrong with the command line.
        if (std::string(cmd) == "preview")
            args.insert(args.end(), {"-c", "smoke", "-o", dir_->file("x.png")});
        Outcome r = runTool(args);
        EXPECT_EQ(r.status, 1) << cmd;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find("no such file"), std::string::npos) << r.err;
    }
}

TEST_F(OskTool, PreviewWritesAPngOfAChannelAndOfAGroup) {
    struct Case {
        // The cases name their subject in four ways: a channel by name, by number, one component
        // of a vector, and a particle group.
        std::vector<std::string> options;
    } cases[] = {{{"-c", "smoke"}},
                 {{"-c", "2", "--mode", "sum", "--axis", "y"}},
                 {{"-c", "vel.y", "--mode", "max", "--axis", "x"}},
                 {{"-c", "embers", "--axis", "z"}}};
    for (const Case& c : cases) {
        std::string png = dir_->file("preview.png");
        std::vector<std::string> args = {"preview", frame(3)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", png});
        Outcome r = runTool(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(png), std::string::npos);

        png_image image{};
        // libpng's simplified API wants the structure zeroed and the version set before the first
        // call.
        image.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_file(&image, png.c_str())) << png;
        // The format is set after the header is read and before the size is taken: PNG_IMAGE_SIZE
        // depends on it, and libpng converts to it whatever the file holds. The row stride of 0
        // below means rows without padding.
        image.format = PNG_FORMAT_RGB;
        std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
        ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
        EXPECT_GE(image.width, 200u);
        // More than a background and a bar: the picture has many colours.
        std::vector<unsigned> seen;
        for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            // Packs a pixel into one number, so that 255, 128, 0 becomes 0xFF8000. The linear
            // search stays cheap because the loop stops at the 21st colour.
            unsigned rgb = pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2];
            if (std::find(seen.begin(), seen.end(), rgb) == seen.end()) seen.push_back(rgb);
            if (seen.size() > 20) break;
        }
        EXPECT_GT(seen.size(), 20u);
    }
    // A channel the frame does not have ends with status 1, like a missing file.
    Outcome r = runTool({"preview", frame(1), "-c", "nosuch", "-o", dir_->file("x.png")});
    EXPECT_EQ(r.status, 1);
}

TEST_F(OskTool, ConvertReencodesASequenceThatStillChecks) {
    // No step here creates the directory coarse; convert has to make it.
    std::string out = dir_->path() + "/coarse/c_####.osk";
    Outcome r = runTool({"convert", dir_->path() + "/seq/smoke_####.osk", out, "--bits", "8"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"ls", dir_->path() + "/coarse"}).out, "c_####.osk [1-3]\n");
    r = runTool({"check", dir_->path() + "/coarse/c_0002.osk"});
    EXPECT_EQ(r.status, 0) << r.out;
    // The converted frame is named first, so doc[0] is the copy and doc[1] the original.
    r = runTool({"info", "--json", dir_->path() + "/coarse/c_0002.osk", frame(2)});
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc));
    // The particles are carried over as they were; the grid keeps its channels.
    EXPECT_EQ(doc[0]["groups"][0]["channels"][0]["bytes"].number,
              doc[1]["groups"][0]["channels"][0]["bytes"].number);
    EXPECT_EQ(doc[0]["mask"].number, doc[1]["mask"].number);

    r = runTool({"convert", frame(1), dir_->path() + "/single.osk", "--bits", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"check", dir_->path() + "/single.osk"}).status, 0);
    // Three frames cannot go into one name without a pattern, so this is refused.
    EXPECT_EQ(
        runTool({"convert", dir_->path() + "/seq/smoke_####.osk", dir_->file("one.osk")}).status,
        1);
}

#ifdef OSK_VDBLINK_DIR
TEST_F(OskTool, ConvertGoesToOpenVdbAndBackWithTheSameValues) {
    std::string vdb = dir_->path() + "/vdb/smoke_####.vdb";
    Outcome r = runTool(
        {"convert", dir_->path() + "/seq/smoke_####.osk", vdb, "--plugins", OSK_VDBLINK_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string back = dir_->path() + "/back.osk";
    // Only frame 2 makes the way back, into a name without digits, so the frame number checked
    // below cannot come from the name back.osk.
    r = runTool({"convert", dir_->path() + "/vdb/smoke_0002.vdb", back, "--bits", "20", "--plugins",
                 OSK_VDBLINK_DIR});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"check", back}).status, 0);
    // info reads an OpenVDB frame through the same plug-in.
    r = runTool({"info", dir_->path() + "/vdb/smoke_0002.vdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("smoke_0002.vdb  frame "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("8x12x8  temperature smoke speed velocity"), std::string::npos) << r.out;

    MirelanFrameData original, returned;
    ASSERT_EQ(original.ImportOsk(frame(2).c_str(), true, false), 0);
    ASSERT_EQ(returned.ImportOsk(back.c_str(), true, false), 0);
    EXPECT_EQ(returned.frameNumber, 2);
    // A value within half a quantisation step of the background (0) was written as background.
    for (int k : {1, 2, 4, 5, 6, 7, 8, 9, 10}) {
        const float* a = original.channelData(k);
        const float* b = returned.channelData(k);
        ASSERT_TRUE(a && b) << k;
        // The step is that of the original's stored record. With a step of 0.25, a value of 0.125
        // may come back as 0, but 0.126 must come back exactly as it was; no other tolerance is
        // allowed.
        const float halfStep = storedChannelStep(original, k) * 0.5f;
        for (std::int64_t i = 0; i < original.cellCount(); ++i)
            ASSERT_TRUE(a[i] == b[i] || (b[i] == 0.0f && std::fabs(a[i]) <= halfStep))
                << "channel " << k << " cell " << i << ": " << a[i] << " " << b[i];
    }
}
#endif
