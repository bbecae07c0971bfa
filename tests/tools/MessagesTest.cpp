// What osk says when a file cannot be read: the file's name and what happened, in words, the
// same from every subcommand that reads frames.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/CacheFileBuilder.h"
#include "tests/tools/ToolRun.h"
#include "tools/osk/FailureWords.h"

using namespace osk::test;

namespace {

// Feeds the tool files that are absent, cut short, of another format, locked or impossible to
// write, and checks that the message names the path and gives the reason in words. Each test makes
// its own obstacle in the temporary folder, runs one or more commands on it and looks for the
// wording in the output. The permission tests first probe whether the obstacle holds for the
// current user and skip themselves if it does not. Where both plug-ins are built, foreign files
// and grid mappings are tried as well.
class OskMessages : public SampleSequence {};

// The line of `text` that names `path`, or "".
std::string lineOf(const std::string& text, const std::string& path) {
    for (const std::string& line : lines(text))
        if (has(line, path + ": ")) return line;
    // An empty result makes the search for the expected words fail, so a message that does not
    // name the file is caught too.
    return "";
}

}  // namespace

TEST_F(OskMessages, EveryFailureNamesTheFileAndSaysWhatHappened) {
    std::string bytes = readFile(frame(1));
    // The cases run from no file at all to one whose header is sound. Cutting at 1000 bytes leaves
    // the start intact and ends inside the grid records, and the last file gives -1 as the length
    // of its grid block.
    struct Case {
        std::string path;
        const char* words;
    } cases[] = {
        {dir().path() + "/absent.osk", "no such file"},
        {dir().path() + "/seq", "is a directory"},
        {dir().write("cut.osk", bytes.substr(0, 1000)),
         "truncated at byte 1000: it ends inside the grid records [x41]"},
        {dir().write("text.osk", "hello\n"), "not a frame: it does not begin with \"OSKA\""},
        {dir().write("empty.osk", ""), "not a frame: it does not begin with \"OSKA\""},
        {dir().write("negative.osk",
                     CacheFileBuilder().magic().tag(3).i32(1).i32(1).i32(1).i32(-1).bytes()),
         "the grid record block has a negative length"},
    };
    for (const Case& c : cases) {
        for (const char* cmd : {"info", "check", "preview", "stats"}) {
            std::vector<std::string> args = {cmd, c.path};
            // Adds the options that go with each command, so that the run gets as far as the file
            // and does not stop at its arguments.
            if (std::string(cmd) == "preview") args.insert(args.end(), {"-o", dir().file("x.png")});
            if (std::string(cmd) != "info" && std::string(cmd) != "check")
                args.insert(args.end(), {"-c", "smoke"});
            Outcome r = runTool(args);
            EXPECT_EQ(r.status, 1) << cmd << " " << c.path;
            // Both streams are searched together, so the test does not depend on which one a
            // command uses for its report.
            std::string line = lineOf(r.out + r.err, c.path);
            EXPECT_TRUE(has(line, c.words)) << cmd << ": " << r.out << r.err;
            // The words must stand on their own: a line that mentions a result, as a bare code
            // would be reported, does not pass.
            EXPECT_FALSE(has(line, "result")) << line;
        }
    }
}

TEST_F(OskMessages, AFileThatCannotBeOpenedGetsTheSystemsReason) {
    std::string path = dir().write("locked.osk", readFile(frame(1)));
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // A user such as root can open the file whatever its permissions say. The probe detects that,
    // closes the file again and skips the test, because the expected failure could not occur.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        GTEST_SKIP() << "permissions do not keep this user out";
    }
    Outcome r = runTool({"info", path});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, path + ": permission denied")) << r.err;
}

TEST_F(OskMessages, AFrameThatCannotBeWrittenSaysWhy) {
    // A file stands where the folder of the output would be.
    std::string blocker = dir().write("blocker", "x");
    // Both outputs would lie beneath a regular file, one by way of a folder to be made and one
    // directly, so the system refuses the path as not a directory.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"sample", blocker + "/sub", "--frames", "1", "--size", "4"},
          {"convert", frame(1), blocker + "/out.osk"}}) {
        Outcome r = runTool(args);
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_TRUE(has(r.err, "cannot be written: ") && has(r.err, ": not a directory")) << r.err;
        // One failure gives one line, with no second message from a later step.
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    }
}

TEST_F(OskMessages, AFolderTheWriterCannotMakeIsNamed) {
    // A folder the writer would make where this user may not write.
    const std::string locked = dir().path() + "/locked";
    std::filesystem::create_directory(locked);
    // Read and execute without write: the folder can be listed and entered, but nothing can be
    // made in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_exec);
    std::error_code ec;
    // The overload with an error code reports a refusal without throwing. If the folder is made
    // after all, it is removed and the test skipped.
    if (std::filesystem::create_directory(locked + "/probe", ec)) {
        std::filesystem::remove(locked + "/probe");
        GTEST_SKIP() << "permissions do not keep this user out";
    }
    Outcome r = runTool({"sample", locked + "/a/b", "--frames", "1", "--size", "4"});
    EXPECT_EQ(r.status, 1);
    // Two levels are missing, a and a/b. The message has to name the first that cannot be made,
    // not the full path asked for.
    EXPECT_TRUE(has(r.err, "cannot be written: the folder " + locked +
                               "/a cannot be made: permission denied"))
        << r.err;
}

TEST(OskMessagesOfPlugIns, AMissingPlugInNamesTheFoldersItWasLookedFor) {
    // Calls the wording function directly, so no plug-in is needed; the folder list has to appear
    // just as it was passed.
    std::string words = osktool::plugInMissing("vdblink", "/no/such;/nor/this");
    EXPECT_TRUE(has(words, "plug-in vdblink not found in /no/such;/nor/this")) << words;
}

#if defined(OSK_VDBLINK_DIR) && defined(OSK_F3DLINK_DIR)
TEST_F(OskMessages, AForeignFileSaysWhyNoGridCanBeImported) {
    // Plug-in folders are joined by a semicolon into one argument, so a single value serves both
    // formats.
    const std::string plugins = std::string(OSK_VDBLINK_DIR) + ";" + OSK_F3DLINK_DIR;
    // An OpenVDB file whose only grid (the wavelet channel) is never proposed for a channel.
    std::string wavelet =
        dir().write("wavelet.osk", CacheFileBuilder()
                                       .magic()
                                       .mask(1u << 14)
                                       .grid(2, 2, 1, channelRecord(14, constantRecord(4, 0.5f)))
                                       .end()
                                       .bytes());
    std::string vdb = dir().file("wavelet.vdb");
    ASSERT_EQ(runTool({"convert", wavelet, vdb, "--plugins", plugins}).status, 0);
    // The length 8 given for the Ogawa header keeps its zero byte, which would otherwise end the
    // string. The last two cases use the same valid OpenVDB file, first without a mapping and then
    // with one that names a grid it lacks, and each has a reason of its own.
    struct Case {
        std::vector<std::string> args;
        const char* words;
    } cases[] = {
        {{dir().write("ogawa.f3d", std::string("Ogawa\xff\x00\x01", 8) + std::string(64, '\0'))},
         "f3dlink finds no layer it can read in this Field3D file (Ogawa container)"},
        {{dir().write("text.f3d", "hello")}, "not a Field3D file"},
        {{dir().write("text.vdb", "hello")}, "not an OpenVDB file"},
        {{vdb}, "no grid of this file maps to a channel (its grids: Wavelet_mrl)"},
        {{vdb, "--mapping", "2,density;"},
         "none of the mapped grids is in the file (vdblink result 4)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.insert(args.end(), {"--plugins", plugins});
        Outcome r = runTool(args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_TRUE(has(lineOf(r.err, c.args[0]), c.words)) << r.err;
    }
    // Naming the grid outright makes the same file readable, so the refusals above came from the
    // choice of grids and not from the file. A mapping that cannot be parsed is a wrong call and
    // gives 2.
    Outcome r = runTool({"info", vdb, "--mapping", "2,Wavelet_mrl;"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"info", vdb, "--mapping", "nonsense"}).status, 2);
}
#endif
