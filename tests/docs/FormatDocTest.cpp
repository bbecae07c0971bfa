// docs/format.md walks through a frame that `osk sample DIR --size 4 --frames 1` writes; every
// hexdump line it shows must still be the bytes of that file.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/osk/Commands.h"

namespace {

std::string sampleFrame(const osk::test::TempDir& dir) {
    std::vector<std::string> args = {"osk", "sample", dir.path(), "--size", "4", "--frames", "1"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    std::ostringstream quiet;
    std::streambuf* old = std::cout.rdbuf(quiet.rdbuf());
    int status = osktool::runOsk(static_cast<int>(argv.size()), argv.data());
    std::cout.rdbuf(old);
    EXPECT_EQ(status, 0);
    return osk::test::readFile(dir.file("smoke_0001.osk"));
}

TEST(FormatDocument, WorkedExampleIsTheFrameTheSampleWritesToday) {
    osk::test::TempDir dir;
    const std::string file = sampleFrame(dir);
    std::ifstream doc(OSK_DOCS_DIR "/format.md");
    ASSERT_TRUE(doc) << "docs/format.md";
    // An `xxd -g 1` line: offset, up to 16 bytes, then their text.
    const std::regex dumpLine("^([0-9a-f]{8}): ((?:[0-9a-f]{2} )+)");
    std::string line;
    int checked = 0;
    while (std::getline(doc, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, dumpLine)) continue;
        const std::size_t offset = std::stoul(m[1].str(), nullptr, 16);
        std::istringstream bytes(m[2].str());
        std::string expected, actual;
        for (std::string hex; bytes >> hex;) {
            expected += hex + ' ';
            char text[4] = "-- ";
            const std::size_t at = offset + expected.size() / 3 - 1;
            if (at < file.size())
                std::snprintf(text, sizeof text, "%02x ",
                              static_cast<unsigned>(static_cast<unsigned char>(file[at])));
            actual += text;
        }
        EXPECT_EQ(actual, expected) << "docs/format.md, the line for offset " << m[1].str();
        ++checked;
    }
    EXPECT_GT(checked, 40);  // the example's dumps were found
    EXPECT_EQ(file.size(), 0x1a9au);
}

}  // namespace
