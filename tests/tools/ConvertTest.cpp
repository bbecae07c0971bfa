// osk convert: what it writes, what it refuses, and what it says it could not carry.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {
class OskConvert : public SampleSequence {};
}  // namespace

TEST_F(OskConvert, RefusesOutputTypesItCannotWrite) {
    for (const char* name : {"out.f3d", "out.exr", "out", "out.osk.tmp"}) {
        std::string out = dir().file(name);
        Outcome r = runTool({"convert", frame(1), out});
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_TRUE(has(r.err, name)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << name;
    }
}
