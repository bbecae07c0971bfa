// Damaged OpenVDB files made from small frames that OpenVDB wrote in each of its ways of storing
// values (blosc, zlib, raw, half floats; float, vector, int, bool and mask trees): listing and
// import, full and header-only, answer each with a result, never a crash, an access outside a
// buffer (the sanitizers' build) or an allocation beyond what the file can hold (the address
// space is capped while the sweep runs). OSK_PLUGIN_SWEEP_FILES sets the files per way of storing
// (100).
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "SweepLimits.h"
#include "VdbFixtures.h"
#include "VdbLinkModule.h"
#include "support/Damage.h"
#include "support/TempDir.h"

namespace vdbtest {
namespace {

TEST(VdbDamageSweep, DamagedFilesOfEveryStorageGiveAResult) {
    osk::test::AddressSpaceLimit limit(std::uint64_t(3) << 30);
    osk::test::FrameCellLimit cells(1 << 22);
    osk::test::TempDir dir;
    const oskplugin::GridMapping mappings[] = {
        {"density", 2, 1.0f, 0, 0}, {"vel.x", 4, 1.0f, 0, 0}, {"vel.y", 5, 1.0f, 0, 0},
        {"vel.z", 6, 1.0f, 0, 0},   {"count", 1, 1.0f, 0, 0}, {"flags", 10, 1.0f, 0, 0},
        {"mask", 11, 1.0f, 0, 0}};
    // The plug-in's results for a file it cannot import (README.md).
    const std::set<int> refusals = {3, 4, 5, 6, 7, 13};
    const VdbLinkModule& vdblink = VdbLinkModule::get();
    std::mt19937 rng(20261219);
    int imported = 0, refused = 0;
    const int files = osk::test::sweepSize("OSK_PLUGIN_SWEEP_FILES", 100);
    for (int storage = 0; storage < kStorageVariants; ++storage) {
        const std::string sound = dir.file("sound.vdb");
        writeStorageVariant(sound, storage);
        const std::string bytes = osk::test::readFile(sound);
        {
            RawFrame frame;
            int keep = 0;
            ASSERT_EQ(vdblink.importFrame(sound.c_str(), frame.frame(), &keep, false, mappings, 7),
                      0)
                << "storage " << storage;
        }
        for (int i = 0; i < files; ++i) {
            std::string damaged = osk::test::damage(bytes, rng);
            if (rng() % 4 == 0) damaged = osk::test::damage(damaged, rng);
            const std::string file = dir.write("damaged.vdb", damaged);
            ChannelListBlock list;
            vdblink.getAvailableChannels(file.c_str(), list.list());
            for (bool headerOnly : {false, true}) {
                RawFrame frame;
                int keep = 0;
                const int result = vdblink.importFrame(file.c_str(), frame.frame(), &keep,
                                                       headerOnly, mappings, 7);
                if (result == 0) {
                    ++imported;
                    continue;
                }
                ++refused;
                EXPECT_EQ(refusals.count(result), 1u)
                    << "storage " << storage << ", file " << i << ": result " << result;
                EXPECT_EQ(*frame.fields().channelsMask, 0u) << "storage " << storage << ", " << i;
            }
        }
    }
    EXPECT_GT(imported, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace vdbtest
