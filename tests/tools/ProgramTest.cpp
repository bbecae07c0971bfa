// The osk program around its subcommands: help, versions and commands it does not know.
#include <gtest/gtest.h>

#include "tests/tools/ToolRun.h"

using namespace osk::test;

TEST(OskProgram, EverySubcommandHasHelp) {
    for (const char* cmd : {"info", "check", "ls", "convert", "preview", "sample", "stats", "dump",
                            "diff", "version"}) {
        Outcome r = runTool({cmd, "--help"});
        EXPECT_EQ(r.status, 0) << cmd;
        EXPECT_TRUE(has(r.out, "Usage")) << cmd << r.out;
    }
    // No command at all is a usage error with status 2, although asking for help is a success.
    EXPECT_EQ(runTool({}).status, 2);
}

TEST(OskProgram, TellsItsVersionAndNamesAnUnknownCommand) {
    for (const char* arg : {"--version", "version"}) {
        Outcome r = runTool({arg});
        EXPECT_EQ(r.status, 0) << arg << r.err;
        // Only the major version is pinned, so a new minor version passes.
        EXPECT_EQ(r.out.rfind("osk 3.", 0), 0u) << r.out;
        // Both plug-in lines have to appear; what follows the colon is left open.
        EXPECT_TRUE(has(r.out, "vdblink: ")) << r.out;
        EXPECT_TRUE(has(r.out, "f3dlink: ")) << r.out;
    }
    Outcome r = runTool({"frobnicate", "x.osk"});
    EXPECT_EQ(r.status, 2);
    // The message opens with the unknown word and also lists the commands that exist.
    EXPECT_EQ(r.err.rfind("osk: unknown command frobnicate", 0), 0u) << r.err;
    EXPECT_TRUE(has(r.err, "info, check")) << r.err;
}
