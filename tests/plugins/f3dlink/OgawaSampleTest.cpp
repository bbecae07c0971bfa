// Field3D files of the Ogawa container, written by Field3D 1.7.3 (data/), read through the
// plug-in and compared with what Field3D itself reads from them; then the same files damaged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>

#include "support/ScopedEnv.h"
#include "F3dLinkPlugin.h"
#include "oskloader/oskloader.h"
#include "plugins/f3dlink/HalfFloat.h"
#include "support/TempDir.h"

namespace f3dtest {
namespace {

std::string sample(const char* name) {
    return std::string(F3DLINK_TEST_DATA) + "/" + name;
}

struct Voxel {
    int ijk[3];  // in the data window
    double value[3];
};

// Field3D's reading of one layer.
struct Layer {
    const char* file;
    const char* name;  // "<partition>/<layer>"
    int components;
    int bits;
    int resolution[3];
    double origin[3];   // the world centre of the window's first voxel
    double step[9];     // the world step per voxel along x, y and z
    double sum;         // every value, components innermost, in double
    std::uint32_t crc;  // CRC-32 of every value in its stored precision
    Voxel voxels[3];
};

const Layer kLayers[] = {
#include "OgawaSampleValues.inc"
};

// The layer's components in channels 1 (a scalar) or 4, 5, 6 (a vector).
int importLayer(const Layer& l, TestFrame& frame) {
    const std::string name = l.name;
    if (l.components == 1) return importFrame(sample(l.file), frame, {{name, 1}});
    return importFrame(sample(l.file), frame,
                       {{name + "(x)", 4}, {name + "(y)", 5}, {name + "(z)", 6}});
}

TEST(F3dLinkOgawa, EveryLayerReadsAsField3DReadsIt) {
    for (const Layer& l : kLayers) {
        SCOPED_TRACE(std::string(l.file) + " " + l.name);
        TestFrame frame;
        ASSERT_EQ(kOk, importLayer(l, frame));
        const std::int32_t* r = frame.fields().resolution;
        EXPECT_EQ(std::vector<int>(l.resolution, l.resolution + 3), std::vector<int>(r, r + 3));
        const float* tm = frame.fields().gridTm;
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(l.step[i], tm[i], 1e-6) << i;
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(l.origin[c], tm[9 + c], 1e-5) << c;

        const float* planes[3] = {frame.channel(l.components == 1 ? 1 : 4), frame.channel(5),
                                  frame.channel(6)};
        double sum = 0.0;
        uLong crc = crc32(0L, Z_NULL, 0);
        for (std::int64_t i = 0; i < frame.cells(); ++i) {
            for (int c = 0; c < l.components; ++c) {
                const float v = planes[c][i];
                sum += v;
                if (l.bits == 16) {
                    const std::uint16_t h = f3d::floatToHalf(v);  // exact: v is a half
                    crc = crc32(crc, reinterpret_cast<const Bytef*>(&h), 2);
                } else {
                    crc = crc32(crc, reinterpret_cast<const Bytef*>(&v), 4);
                }
            }
        }
        // Double values come as floats: their CRC is not Field3D's, their sum nearly.
        EXPECT_NEAR(l.sum, sum, 1e-6 * (1.0 + std::fabs(l.sum)));
        if (l.bits != 64) {
            EXPECT_EQ(l.crc, crc);
        }
        for (const Voxel& v : l.voxels) {
            const std::int64_t i = v.ijk[0] + r[0] * (v.ijk[1] + std::int64_t(r[1]) * v.ijk[2]);
            for (int c = 0; c < l.components; ++c)
                EXPECT_EQ(static_cast<float>(v.value[c]), planes[c][i]) << i << " " << c;
        }
    }
}

// A host opening such a file gets its velocity and colour by default.
TEST(F3dLinkOgawa, HostsOpenOgawaFilesWithTheProposedMapping) {
    ASSERT_EQ(1, initalizeOskaLoader(F3DLINK_PLUGIN_DIR, nullptr, 2) & 1);
    const std::string path = sample("lib_dense_ogawa.f3d");
    char mapping[256];
    ASSERT_EQ(1, oskGenerateDefaultChannelMappings(mapping, sizeof mapping, path.c_str()));
    EXPECT_STREQ(
        "7,color(x);8,color(y);9,color(z);2,density;10,fuel;1,temperature;4,velocity(x);"
        "5,velocity(y);6,velocity(z);",
        mapping);
    IOsk* frame = newIOsk(path.c_str());
    ASSERT_NE(nullptr, frame);
    for (int k = 1; k <= 10; ++k) EXPECT_NE(nullptr, frame->channelData(k)) << k;
    // Voxel (2, 1, 3), the window's first: velocity (0.5*i - 0.1*k, 1 + 0.05*j, ...) in float.
    EXPECT_EQ(0.5f * 2 - 0.1f * 3, frame->channelData(4)[0]);
    EXPECT_EQ(1.0f + 0.05f * 1, frame->channelData(5)[0]);
    deleteIOsk(frame);
}

TEST(F3dLinkOgawa, ListsLayersInNameOrderButNotFacelessMacOrMipLayers) {
    using Listing = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ((Listing{{"density", false},
                       {"fluid.0/density", false},
                       {"temperature", false},
                       {"hires.0/density", false}}),
              listChannels(sample("lib_partitions_ogawa.f3d")));
    EXPECT_EQ((Listing{{"density", false}}), listChannels(sample("lib_mac_half_ogawa.f3d")));
    EXPECT_TRUE(listChannels(sample("lib_mip_ogawa.f3d")).empty());
    const Listing dense = listChannels(sample("lib_dense_ogawa.f3d"));
    ASSERT_EQ(12u, dense.size());
    EXPECT_EQ((std::pair<std::string, bool>{"color(x)", true}), dense.front());
    EXPECT_EQ((std::pair<std::string, bool>{"velocity(z)", true}), dense.back());
}

TEST(F3dLinkOgawa, WhatFieldThreeDCannotGiveIsRefused) {
    struct Case {
        const char* file;
        std::vector<Mapping> mappings;
        int result;
    } cases[] = {
        // A MAC layer without faces: the whole import is refused, not filled with nothing.
        {"lib_mac_half_ogawa.f3d", {{"density", 2}, {"v_mac(x)", 4}}, kUnsupportedLayer},
        {"lib_frustum_ogawa.f3d", {{"density", 2}}, kUnsupportedMapping},
        {"lib_mip_ogawa.f3d", {{"density", 2}}, kNoMappedLayer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TestFrame frame;
        EXPECT_EQ(c.result, importFrame(sample(c.file), frame, c.mappings));
        EXPECT_TRUE(frame.untouched());
    }
    osk::test::ScopedEnv limit("OSKLOADER_MAX_CELLS", "1663");  // the window has 1664 voxels
    TestFrame frame;
    EXPECT_EQ(kBeyondCellLimit,
              importFrame(sample("lib_dense_ogawa.f3d"), frame, {{"density", 2}}, true));
}

// The file with the header, attributes, sparse blocks and metadata of every kind, damaged in one
// place at a time: no result but success or a refusal, and nothing read outside a buffer
// (checked under the sanitizers).
TEST(F3dLinkOgawa, DamagedFilesAreRefusedCleanly) {
    osk::test::TempDir dir;
    const std::string sound = osk::test::readFile(sample("lib_nullmeta_ogawa.f3d"));
    ASSERT_GT(sound.size(), 1000u);
    const std::vector<Mapping> all = {
        {"density", 2}, {"mask", 1}, {"vel(x)", 4}, {"vel(y)", 5}, {"vel(z)", 6}};
    // A damaged window may grow to a legitimate empty layer of 2^30 voxels: keep frames small.
    osk::test::ScopedEnv limit("OSKLOADER_MAX_CELLS", "4096");
    auto outcome = [&](const std::string& bytes) {
        const std::string path = dir.write("damaged.f3d", bytes);
        TestFrame frame;
        const int r = importFrame(path, frame, all);
        EXPECT_TRUE(r == kOk || r == kNoMappedLayer || r == kUnsupportedLayer || r == kDamaged ||
                    r == kUnsupportedMapping || r == kCannotOpen || r == kBeyondCellLimit)
            << r;
        if (r != kOk) {
            EXPECT_TRUE(frame.untouched());
        }
        listChannels(path);
        return r;
    };
    struct Case {
        const char* what;
        std::size_t at;
        std::string bytes;
    } cases[] = {
        {"unfinished (frozen flag 00)", 5, std::string(1, '\0')},
        {"version 2", 6, std::string("\0\2", 2)},
        {"root beyond the end", 8, std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8)},
        {"root on the header", 8, std::string("\x08\0\0\0\0\0\0\0", 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = sound;
        bytes.replace(c.at, c.bytes.size(), c.bytes);
        EXPECT_EQ(kDamaged, outcome(bytes));
    }
    int refused = 0;
    for (std::size_t cut = 0; cut < sound.size(); cut += 11)
        refused += outcome(sound.substr(0, cut)) != kOk;
    EXPECT_EQ((sound.size() + 10) / 11, static_cast<std::size_t>(refused));  // the root is last
    for (std::size_t at = 16; at < sound.size(); at += 7) {
        std::string bytes = sound;
        bytes[at] = static_cast<char>(bytes[at] ^ (at % 2 ? 0xFF : 0x80));
        outcome(bytes);
    }
}

// A group that holds itself (a cycle a damaged file may make) ends the walk, not the process.
TEST(F3dLinkOgawa, GroupsThatHoldThemselvesEndTheWalk) {
    osk::test::TempDir dir;
    std::string bytes = osk::test::readFile(sample("lib_timesampled_ogawa.f3d"));
    ASSERT_EQ(2727u, bytes.size());
    // The root at 0xA7F: name, kind, the attribute group, then the partition at 0xA4F; the
    // partition's reference becomes the root's own.
    const std::size_t partitionRef = 0xA7F + 8 + 3 * 8;
    ASSERT_EQ(std::string("\x4f\x0a\0\0\0\0\0\0", 8), bytes.substr(partitionRef, 8));
    bytes.replace(partitionRef, 8, std::string("\x7f\x0a\0\0\0\0\0\0", 8));
    const std::string path = dir.write("loop.f3d", bytes);
    TestFrame frame;
    EXPECT_EQ(kNoMappedLayer, importFrame(path, frame, {{"density", 2}}));
    EXPECT_TRUE(listChannels(path).empty());
}

}  // namespace
}  // namespace f3dtest
