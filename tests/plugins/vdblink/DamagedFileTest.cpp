// Damaged OpenVDB files: every entry point answers with a result, never a crash or a leak.
#include <gtest/gtest.h>

#include "VdbFixtures.h"
#include "VdbLinkModule.h"
#include "support/TempDir.h"

namespace vdbtest {
namespace {

// Cuts at many lengths and single-byte changes across the file (header, grid table, metadata,
// topology, voxel data): listing and import, full and header-only, survive each of them.
TEST(VdbDamagedFiles, CutAndChangedBytesNeverCrash) {
    osk::test::TempDir dir;
    const std::string good = dir.file("fog.vdb");
    writeFogVolume(good);
    const std::string bytes = osk::test::readFile(good);
    std::vector<std::string> damaged;
    const std::size_t step = bytes.size() / 97 + 1;
    for (std::size_t n = 0; n < bytes.size(); n += step) damaged.push_back(bytes.substr(0, n));
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        for (unsigned char change : {0xFFu, 0x80u, 0x01u}) {
            std::string b = bytes;
            b[at] = static_cast<char>(b[at] ^ change);
            damaged.push_back(b);
        }
    }
    const oskplugin::GridMapping mappings[] = {
        {"density", 2, 1.0f, 0, 0}, {"temperature", 1, 1.0f, 0, 0}, {"vel.x", 4, 1.0f, 0, 0}};
    int imported = 0;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        const std::string file = dir.write("damaged.vdb", damaged[i]);
        ChannelListBlock list;
        VdbLinkModule::get().getAvailableChannels(file.c_str(), list.list());
        for (bool headerOnly : {false, true}) {
            RawFrame frame;
            int keep = 0;
            const int result = VdbLinkModule::get().importFrame(file.c_str(), frame.frame(), &keep,
                                                                headerOnly, mappings, 3);
            if (result == 0) {
                ++imported;
                continue;
            }
            EXPECT_EQ(*frame.fields().channelsMask, 0u) << i;
        }
    }
    EXPECT_GT(imported, 0);  // changes in voxel values import: they are values
}

}  // namespace
}  // namespace vdbtest
