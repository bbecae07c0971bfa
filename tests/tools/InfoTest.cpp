// osk info: one line, the long form and JSON for every frame named, failed ones included.
#include <gtest/gtest.h>

#include "tests/tools/MiniJson.h"
#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {
class OskInfo : public SampleSequence {};
}  // namespace

TEST_F(OskInfo, JsonGivesAFailedFileAnEntryWithItsError) {
    std::string missing = dir().path() + "/missing.osk";
    Outcome r = runTool({"info", "--json", frame(1), missing, frame(2)});
    EXPECT_EQ(r.status, 1);
    JsonValue doc;
    ASSERT_TRUE(JsonParser(r.out).parse(doc)) << r.out;
    ASSERT_EQ(doc.items.size(), 3u) << r.out;
    EXPECT_EQ(doc[0]["frame"].number, 1);
    EXPECT_EQ(doc[0]["error"].kind, JsonValue::Null);
    EXPECT_EQ(doc[1]["file"].text, missing);
    EXPECT_EQ(doc[1]["error"].text, "no such file");
    EXPECT_EQ(doc[1]["frame"].kind, JsonValue::Null);
    EXPECT_EQ(doc[2]["frame"].number, 2);
}
