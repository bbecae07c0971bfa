// A grid record that does not decode, or decodes to values outside the stored range: every
// subcommand that uses it fails, names the record the file stores (packed.colour, not red) and
// says why; convert carries neither into a new file.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/tools/ToolRun.h"

using namespace osk::test;

namespace {

class OskDamagedRecord : public SampleSequence {
protected:
    // Frame 1 with 16 bytes overwritten in the middle of channel k's record.
    static std::string damagedRecord(const std::string& name, int k) {
        std::string bytes = readFile(frame(1));
        std::int32_t words;
        std::size_t at = recordPayload(bytes, k, words);
        overwrite(bytes, at + 2 * std::size_t(words), 16);
        return dir().write(name, bytes);
    }
};

}  // namespace

TEST_F(OskDamagedRecord, ConvertCarriesNoDamageIntoANewFile) {
    const std::string velz = damagedRecord("velz.osk", 6);
    const std::string colour = damagedRecord("colour.osk", 18);
    ASSERT_EQ(runTool({"check", velz}).status, 1);  // values outside the stored range
    struct Case {
        std::string in, out;
        const char* fault;
    } cases[] = {
        {velz, dir().file("velz-out.osk"), "vel.z: "},
        {colour, dir().file("colour-out.osk"), "packed.colour (zlib) does not decode"},
#ifdef OSK_VDBLINK_DIR
        {velz, dir().file("velz-out.vdb"), "vel.z: "},
        {colour, dir().file("colour-out.vdb"), "packed.colour (zlib) does not decode"},
#endif
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"convert", c.in, c.out};
#ifdef OSK_VDBLINK_DIR
        args.insert(args.end(), {"--plugins", OSK_VDBLINK_DIR});
#endif
        Outcome r = runTool(args);
        EXPECT_EQ(r.status, 1) << c.out << ": " << r.out;
        EXPECT_TRUE(has(r.err, c.in + ": damaged: " + c.fault)) << r.err;
        EXPECT_FALSE(std::filesystem::exists(c.out)) << c.out;
    }
}

TEST_F(OskDamagedRecord, ReadingSubcommandsFailAndNameTheStoredRecord) {
    const std::string colour = damagedRecord("colour.osk", 18);
    const std::string png = dir().file("colour.png");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"stats", colour},
          {"stats", colour, "-c", "red"},
          {"dump", colour, "-c", "colour", "--cell", "1,1,1"},
          {"preview", colour, "-c", "colour", "-o", png}}) {
        Outcome r = runTool(args);
        EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out;
        EXPECT_TRUE(has(r.err, colour + ": packed.colour (zlib) does not decode [")) << r.err;
        EXPECT_FALSE(has(r.out, "# ")) << r.out;  // no dump header for values never printed
    }
    EXPECT_FALSE(std::filesystem::exists(png));
}
