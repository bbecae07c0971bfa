// ExportFrame writes a frame as OpenVDB float grids that read back, through the plug-in, to the
// same resolution, transform and bits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../TestHostServices.h"
#include "VdbFixtures.h"
#include "VdbLinkModule.h"
#include "support/TempDir.h"

namespace vdbtest {
namespace {

std::vector<std::string> listing(const std::string& file) {
    ChannelListBlock list;
    VdbLinkModule::get().getAvailableChannels(file.c_str(), list.list());
    return list.records();
}

TEST(VdbExport, FrameRoundTripsBitForBit) {
    osk::test::TempDir dir;
    const int res[3] = {11, 9, 5};  // not multiples of the 8^3 leaves
    // Rotated axes with a non-unit scale, and an offset.
    const float tm[12] = {0.0f, 0.5f, 0.0f,  -0.5f, 0.0f,  0.0f,
                          0.0f, 0.0f, 0.25f, 10.0f, -3.5f, 0.125f};
    FakeFrame frame(res, tm);
    const int n = res[0] * res[1] * res[2];
    std::vector<float> smoke(n, 0.0f), velocity(n), wavelet(n, 0.0f);
    for (int i = 0; i < n; ++i) {
        velocity[i] = std::sin(i * 0.37f) * 3.0f;
        if (i % 7 == 3) smoke[i] = 0.001f * i;
    }
    smoke[n - 1] = 0.5f;            // the far corner is the only active cell there
    smoke[1] = -0.0f;               // -0.0 is kept, not folded into the background
    smoke[2] = std::nanf("0x123");  // and a NaN keeps its payload
    // The first row of velocity is 0, like most smoke cells: the box must not shrink.
    for (int i = 0; i < res[0]; ++i) velocity[i] = 0.0f;
    wavelet[res[0] * res[1] * 2 + 4] = 7.0f;
    frame.setChannel(2, smoke);
    for (int k : {4, 5, 6}) frame.setChannel(k, velocity);
    frame.setChannel(14, wavelet);
    ASSERT_EQ(frame.hasChannel(3), 1);  // speed derived from velocity is not written
    frame.setInfo(12, 0.5, 0.04f, "plume, take 3");

    const std::string file = dir.file("out.vdb");
    ASSERT_EQ(VdbLinkModule::get().exportFrame(file.c_str(), frame.frame()), 0);
    const std::vector<std::string> expected = {"Smoke_mrl:0", "VelocityX_mrl:1", "VelocityY_mrl:1",
                                               "VelocityZ_mrl:1", "Wavelet_mrl:1"};
    EXPECT_EQ(listing(file), expected);

    const oskplugin::GridMapping mappings[] = {{"Smoke_mrl", 2, 1.0f, 0, 0},
                                               {"VelocityX_mrl", 4, 1.0f, 0, 0},
                                               {"VelocityY_mrl", 5, 1.0f, 0, 0},
                                               {"VelocityZ_mrl", 6, 1.0f, 0, 0},
                                               {"Wavelet_mrl", 14, 1.0f, 0, 0}};
    RawFrame back;
    int keep = 0;
    ASSERT_EQ(
        VdbLinkModule::get().importFrame(file.c_str(), back.frame(), &keep, false, mappings, 5), 0);
    EXPECT_EQ(keep, 1);  // the loader must not turn an exported frame again
    EXPECT_EQ(std::memcmp(back.fields().resolution, res, sizeof res), 0);
    EXPECT_EQ(std::memcmp(back.fields().gridTm, tm, sizeof tm), 0);
    EXPECT_EQ(*back.fields().channelsMask, (1u << 2) | (7u << 4) | (1u << 14));
    // The frame information comes back from the file's metadata.
    double time;
    std::memcpy(&time, back.info().time, sizeof time);
    EXPECT_EQ(*back.info().frameNumber, 12);
    EXPECT_EQ(time, 0.5);
    EXPECT_EQ(*back.info().stepTime, 0.04f);
    ASSERT_NE(back.info().comment->chars, nullptr);
    EXPECT_STREQ(back.info().comment->chars, "plume, take 3");
    for (int k : {2, 4, 5, 6, 14}) {
        SCOPED_TRACE(k);
        const float* original = frame.channelData(k);
        const float* read = back.fields().channels[k];
        ASSERT_NE(read, nullptr);
        int mismatches = 0;
        for (int i = 0; i < n; ++i) mismatches += bitsOf(original[i]) != bitsOf(read[i]);
        EXPECT_EQ(mismatches, 0);
    }
}

// The classes and backgrounds a frame kept from the file it was imported from come back, and a
// cell within half a quantisation step of the background (or, in a level set, of its negation,
// the inside) is written as an inactive background voxel.
TEST(VdbExport, KeepsClassesAndBackgroundsAndQuantisedBackgroundIsInactive) {
    osk::test::TempDir dir;
    const int res[3] = {16, 8, 8};  // two leaves along x
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    FakeFrame frame(res, identity);
    osk::test::TestHostServices host(VdbLinkModule::get().setHostServices);
    frame.setInfo(3, 0.125, 1.0f / 24,
                  "a comment of the host's\nvdblink grids: 1=level_set/0.25");
    host.steps = {{1, 0.01f}, {2, 0.001f}};
    const int n = res[0] * res[1] * res[2];
    std::vector<float> smoke(n, 0.0004f), surface(n);  // 0.0004: a quantised 0
    smoke[5] = 0.5f;
    smoke[6] = 0.0006f;  // beyond half a step
    for (int i = 0; i < n; ++i) {
        const int x = i % 16;
        // Inside (the first leaf, whole), the surface (x = 8, 9) and outside, each quantised.
        surface[i] = x < 8 ? -0.25f + 0.004f : x < 10 ? (x - 8.5f) * 0.1f : 0.25f - 0.004f;
    }
    frame.setChannel(1, surface);
    frame.setChannel(2, smoke);
    const std::string file = dir.file("kept.vdb");
    ASSERT_EQ(VdbLinkModule::get().exportFrame(file.c_str(), frame.frame()), 0);

    const GridFacts fog = gridFacts(file, "Smoke_mrl");
    EXPECT_EQ(fog.gridClass, "fog volume");
    EXPECT_EQ(fog.background, 0.0f);
    EXPECT_EQ(fog.activeVoxels, 2);
    const GridFacts level = gridFacts(file, "Temperature_mrl");
    EXPECT_EQ(level.gridClass, "level set");
    EXPECT_EQ(level.background, 0.25f);
    EXPECT_EQ(level.activeVoxels, 2 * 8 * 8);
    EXPECT_EQ(level.leaves, 1);  // the inside is a tile
    EXPECT_EQ(level.value({3, 4, 5}), -0.25f);
    EXPECT_FALSE(level.active({3, 4, 5}));
    EXPECT_EQ(level.value({12, 4, 5}), 0.25f);
    EXPECT_EQ(level.value({9, 4, 5}), 0.05f);

    const oskplugin::GridMapping mappings[] = {{"Temperature_mrl", 1, 1.0f, 0, 0},
                                               {"Smoke_mrl", 2, 1.0f, 0, 0}};
    RawFrame back;
    int keep = 0;
    ASSERT_EQ(
        VdbLinkModule::get().importFrame(file.c_str(), back.frame(), &keep, false, mappings, 2), 0);
    // Imported again, the frame keeps the comment, with the note of this import.
    EXPECT_STREQ(back.info().comment->chars,
                 "a comment of the host's\nvdblink grids: 1=level_set/0.25");
}

TEST(VdbExport, RefusesFramesItCannotWrite) {
    osk::test::TempDir dir;
    const int res[3] = {2, 2, 2};
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const float singular[12] = {1, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0};
    const std::vector<float> values(8, 1.0f);

    FakeFrame flat(res, singular);
    flat.setChannel(2, values);
    EXPECT_EQ(VdbLinkModule::get().exportFrame(dir.file("flat.vdb").c_str(), flat.frame()), 11);

    FakeFrame good(res, identity);
    good.setChannel(2, values);
    const std::string nowhere = dir.file("no/such/dir/out.vdb");
    EXPECT_EQ(VdbLinkModule::get().exportFrame(nowhere.c_str(), good.frame()), 8);
    EXPECT_EQ(VdbLinkModule::get().exportFrame(nullptr, good.frame()), 1);
    EXPECT_EQ(VdbLinkModule::get().exportFrame(dir.file("x.vdb").c_str(), nullptr), 1);

    // A channel the frame reports but cannot produce fails the export instead of dropping out.
    FakeFrame broken(res, identity);
    broken.setChannel(2, values);
    broken.setChannel(7, values);
    delete[] oskplugin::frameFields(broken.frame()).channels[7];
    oskplugin::frameFields(broken.frame()).channels[7] = nullptr;
    EXPECT_EQ(VdbLinkModule::get().exportFrame(dir.file("broken.vdb").c_str(), broken.frame()), 12);
}

}  // namespace
}  // namespace vdbtest
