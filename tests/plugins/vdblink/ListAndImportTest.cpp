// vdblink's listing and import, called through its entry points as the loader calls them, on
// files written by OpenVDB and checked against OpenVDB's own answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "../TestHostServices.h"
#include "support/ScopedEnv.h"
#include "VdbFixtures.h"
#include "VdbLinkModule.h"
#include "support/TempDir.h"

namespace vdbtest {
namespace {

struct Mapping {
    const char* name;
    int channel;
    float factor;
};

std::vector<oskplugin::GridMapping> records(const std::vector<Mapping>& mappings) {
    std::vector<oskplugin::GridMapping> out;
    for (const Mapping& m : mappings) out.push_back({m.name, m.channel, m.factor, 0, 0});
    return out;
}

int import(const std::string& file, RawFrame& frame, const std::vector<Mapping>& mappings,
           bool headerOnly = false, int* keep = nullptr) {
    int keepOrientation = 0;
    std::vector<oskplugin::GridMapping> list = records(mappings);
    return VdbLinkModule::get().importFrame(file.c_str(), frame.frame(),
                                            keep ? keep : &keepOrientation, headerOnly, list.data(),
                                            static_cast<int>(list.size()));
}

std::vector<std::string> listing(const std::string& file) {
    ChannelListBlock list;
    VdbLinkModule::get().getAvailableChannels(file.c_str(), list.list());
    return list.records();
}

class VdbImport : public ::testing::Test {
protected:
    osk::test::TempDir dir;
};

TEST_F(VdbImport, EntryPointsAllExistAndThreadManagerCallsAreHarmless) {
    const VdbLinkModule& m = VdbLinkModule::get();
    ASSERT_TRUE(m.setThreadManager && m.releaseThreadManager && m.getAvailableChannels &&
                m.importFrame && m.exportFrame);
    EXPECT_EQ(m.initialize(), 0);  // a second Initialize is harmless
    EXPECT_EQ(m.setThreadManager(nullptr), 0);
    m.releaseThreadManager();
}

TEST_F(VdbImport, ListsGridsInFileOrderWithComponentsAndFlags) {
    const std::string file = dir.file("mixed.vdb");
    writeMixedKinds(file);
    const std::vector<std::string> expected = {"temperature:0", "vel.x:1",   "vel.y:1", "vel.z:1",
                                               "density:0",     "surface:1", "count:1", "mask:1",
                                               "heat:0",        "dir.x:1",   "dir.y:1", "dir.z:1"};
    EXPECT_EQ(listing(file), expected);

    // Records are appended after what the list already holds.
    ChannelListBlock list;
    ASSERT_TRUE(oskplugin::appendChannel(list.list(), "first", false));
    VdbLinkModule::get().getAvailableChannels(file.c_str(), list.list());
    ASSERT_EQ(list.records().size(), expected.size() + 1);
    EXPECT_EQ(list.records().front(), "first:0");
    EXPECT_EQ(list.records().back(), "dir.z:1");
}

TEST_F(VdbImport, UnreadableFilesListNothing) {
    const std::string vdb = dir.file("fog.vdb");
    writeFogVolume(vdb);
    const std::string bytes = osk::test::readFile(vdb);
    for (const std::string& file :
         {dir.file("missing.vdb"), dir.write("text.vdb", "not an OpenVDB file"),
          dir.write("head.vdb", bytes.substr(0, 12)),
          dir.write("half.vdb", bytes.substr(0, bytes.size() / 2))}) {
        SCOPED_TRACE(file);
        std::vector<std::string> listed = listing(file);
        // A file cut after its grid table may still list; anything shorter gives nothing.
        if (file.find("half") == std::string::npos) {
            EXPECT_TRUE(listed.empty());
        }
    }
    ChannelListBlock list;
    EXPECT_NE(VdbLinkModule::get().getAvailableChannels(nullptr, list.list()), 0);
    EXPECT_EQ(list.list()->count, 0);
}

// Resolution, transform and every value of a fog volume with a vector grid, against OpenVDB.
TEST_F(VdbImport, FogVolumeMatchesOpenVdbVoxelForVoxel) {
    const std::string file = dir.file("fog.vdb");
    writeFogVolume(file);
    GridTruth density(file, "density"), temperature(file, "temperature"), vel(file, "vel");
    const IndexBox box =
        unite(unite(density.activeBox(), temperature.activeBox()), vel.activeBox());
    const Index3 dims = box.dims();

    RawFrame frame;
    int keep = 0;
    ASSERT_EQ(import(file, frame,
                     {{"density", 2, 1.0f},
                      {"temperature", 1, 1.0f},
                      {"vel.x", 4, 1.0f},
                      {"vel.y", 5, 1.0f},
                      {"vel.z", 6, 1.0f}},
                     false, &keep),
              0);
    EXPECT_EQ(keep, 0);
    // A file of another writer carries no frame information: the frame keeps its own. Its
    // comment notes what the channels cannot hold: temperature's background.
    EXPECT_EQ(*frame.info().frameNumber, oskplugin::kNoFrameNumber);
    EXPECT_STREQ(frame.info().comment->chars, "vdblink grids: 1=unknown/0.25");
    oskplugin::FrameFields f = frame.fields();
    EXPECT_EQ(f.resolution[0], dims[0]);
    EXPECT_EQ(f.resolution[1], dims[1]);
    EXPECT_EQ(f.resolution[2], dims[2]);
    EXPECT_EQ(*f.channelsMask, 0x76u);

    struct Expected {
        int channel;
        const GridTruth* grid;
        int component;
    };
    // "vel" is staggered: its components come at the voxel centres, the mean of two faces.
    for (const Expected& e : {Expected{2, &density, -1}, Expected{1, &temperature, -1},
                              Expected{4, &vel, 0}, Expected{5, &vel, 1}, Expected{6, &vel, 2}}) {
        SCOPED_TRACE(e.channel);
        ASSERT_NE(f.channels[e.channel], nullptr);
        const std::vector<float> truth =
            e.component < 0 ? e.grid->dense(e.component, box) : e.grid->centred(e.component, box);
        ASSERT_EQ(static_cast<std::int64_t>(truth.size()), frame.cellCount());
        std::int64_t mismatches = 0;
        for (std::size_t i = 0; i < truth.size(); ++i)
            mismatches += bitsOf(truth[i]) != bitsOf(f.channels[e.channel][i]);
        EXPECT_EQ(mismatches, 0);
    }
    // The inactive voxel's value, the tile and the background are OpenVDB's getValue.
    auto cell = [&](int channel, const Index3& v) {
        return f.channels[channel][(v[0] - box.min[0]) + std::int64_t(v[1] - box.min[1]) * dims[0] +
                                   std::int64_t(v[2] - box.min[2]) * dims[0] * dims[1]];
    };
    EXPECT_EQ(cell(2, {3, -4, 10}), 0.75f);
    EXPECT_EQ(cell(1, {-12, -4, 3}), 300.0f);
    EXPECT_EQ(cell(1, box.max), 0.25f);
    EXPECT_EQ(cell(4, {0, -6, 6}), 0.25f);  // faces 0 and 0.5
    EXPECT_EQ(cell(4, {5, -6, 6}), 1.25f);  // faces 2.5 and the background

    // Cell (i, j, k) lies where OpenVDB puts voxel box.min + (i, j, k).
    for (const Index3& ijk : {Index3{0, 0, 0}, Index3{dims[0] - 1, 0, 0}, Index3{0, dims[1] - 1, 0},
                              Index3{0, 0, dims[2] - 1}, Index3{5, 7, 9}}) {
        const Index3 voxel = {box.min[0] + ijk[0], box.min[1] + ijk[1], box.min[2] + ijk[2]};
        const std::array<double, 3> world = density.indexToWorld(voxel);
        const float* tm = f.gridTm;
        for (int c = 0; c < 3; ++c) {
            const double mine = double(ijk[0]) * tm[c] + double(ijk[1]) * tm[3 + c] +
                                double(ijk[2]) * tm[6 + c] + tm[9 + c];
            EXPECT_NEAR(mine, world[c], 1e-5 * (1.0 + std::fabs(world[c])));
        }
    }
}

TEST_F(VdbImport, HeaderOnlyGivesTheSameGeometryWithoutBuffers) {
    const std::string file = dir.file("fog.vdb");
    writeFogVolume(file);
    const std::vector<Mapping> mappings = {{"temperature", 1, 1.0f}, {"vel.y", 5, 1.0f}};
    RawFrame full, header;
    ASSERT_EQ(import(file, full, mappings), 0);
    ASSERT_EQ(import(file, header, mappings, true), 0);
    EXPECT_EQ(std::memcmp(full.fields().resolution, header.fields().resolution, 12), 0);
    EXPECT_EQ(std::memcmp(full.fields().gridTm, header.fields().gridTm, 48), 0);
    EXPECT_EQ(*header.fields().channelsMask, 0x22u);
    for (int k = 0; k < 32; ++k) EXPECT_EQ(header.fields().channels[k], nullptr);
}

TEST_F(VdbImport, FactorScalesAndFirstMappingOfAChannelWins) {
    const std::string file = dir.file("vel.vdb");
    writeScalarVelocity(file);
    RawFrame plain, scaled;
    ASSERT_EQ(import(file, plain, {{"vel.x", 4, 1.0f}}), 0);
    ASSERT_EQ(
        import(
            file, scaled,
            {{"missing", 4, 1.0f}, {"vel.x", 4, -2.5f}, {"vel.y", 4, 1.0f}, {"vel.y", 40, 1.0f}}),
        0);
    EXPECT_EQ(*scaled.fields().channelsMask, 0x10u);
    ASSERT_EQ(plain.cellCount(), scaled.cellCount());
    for (std::int64_t i = 0; i < plain.cellCount(); ++i)
        ASSERT_EQ(bitsOf(scaled.fields().channels[4][i]),
                  bitsOf(plain.fields().channels[4][i] * -2.5f));
}

TEST_F(VdbImport, ScalarVelocityGridsAndOtherKindsImport) {
    const std::string file = dir.file("mixed.vdb");
    writeMixedKinds(file);
    RawFrame frame;
    ASSERT_EQ(import(file, frame,
                     {{"surface", 1, 1.0f},
                      {"count", 10, 1.0f},
                      {"mask", 11, 1.0f},
                      {"heat", 12, 1.0f},
                      {"dir.z", 13, 1.0f},
                      {"vel", 14, 1.0f},          // a vector grid needs a component
                      {"density.x", 15, 1.0f}}),  // a scalar grid has none
              0);
    EXPECT_EQ(*frame.fields().channelsMask, 0x3C02u);
    ASSERT_EQ(frame.cellCount(), 1);  // every grid holds the one voxel (1, 2, 3)
    EXPECT_EQ(frame.fields().channels[1][0], -0.5f);
    EXPECT_EQ(frame.fields().channels[10][0], 7.0f);
    EXPECT_EQ(frame.fields().channels[11][0], 1.0f);
    EXPECT_EQ(frame.fields().channels[12][0], 2.5f);
    EXPECT_EQ(frame.fields().channels[13][0], 0.125f);
    const float* tm = frame.fields().gridTm;
    EXPECT_EQ(tm[9], 1.0f);
    EXPECT_EQ(tm[10], 2.0f);
    EXPECT_EQ(tm[11], 3.0f);
}

// A staggered velocity at twice the voxel size: centred, then resampled trilinearly onto the
// smoke grid; its field is linear, so both steps reproduce it exactly where its faces reach.
TEST_F(VdbImport, GridsOfAnotherTransformAreResampledOntoTheSmokeGrid) {
    const std::string file = dir.file("pyro.vdb");
    writePyroExport(file);
    const std::vector<Mapping> mappings = {
        {"vel.x", 4, 1.0f}, {"vel.y", 5, 1.0f}, {"vel.z", 6, 1.0f}, {"density", 2, 1.0f}};
    RawFrame frame, header;
    osk::test::TestHostServices log(VdbLinkModule::get().setHostServices);
    ASSERT_EQ(import(file, frame, mappings), 0);
    ASSERT_EQ(import(file, header, mappings, true), 0);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"vdblink: \"" + file +
                                       "\": grid \"vel\" has another transform than "
                                       "\"density\"; resampled onto it (trilinear)\n"});

    // The frame is the union of density's voxels (0..15) and vel's (-1..8 at twice the size),
    // on density's voxels; the header gives the same.
    oskplugin::FrameFields f = frame.fields();
    EXPECT_EQ(std::vector<int>(f.resolution, f.resolution + 3), (std::vector<int>{19, 19, 19}));
    EXPECT_EQ(std::memcmp(f.resolution, header.fields().resolution, 12), 0);
    EXPECT_EQ(std::memcmp(f.gridTm, header.fields().gridTm, 48), 0);
    const std::vector<float> tm(f.gridTm, f.gridTm + 12);
    EXPECT_EQ(tm, (std::vector<float>{0.5f, 0, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0.0f, -3.0f, -0.75f}));

    const IndexBox box{{-2, -2, -2}, {16, 16, 16}};
    GridTruth density(file, "density");
    std::int64_t wrong = 0;
    const std::vector<float> truth = density.dense(-1, box);
    for (std::size_t i = 0; i < truth.size(); ++i)
        wrong += bitsOf(truth[i]) != bitsOf(f.channels[2][i]);
    // Centres of vel's voxels -1..7 (the last ones lack an upper face): density voxels -2..14.
    for (int k = 0; k <= 16; ++k)
        for (int j = 0; j <= 16; ++j)
            for (int i = 0; i <= 16; ++i) {
                const std::array<double, 3> world = density.indexToWorld({i - 2, j - 2, k - 2});
                const std::array<double, 3> v = pyroVelocity(world);
                const std::int64_t cell = i + 19 * (j + 19 * k);
                for (int a = 0; a < 3; ++a)
                    wrong += std::fabs(f.channels[4 + a][cell] - v[a]) > 1e-5;
            }
    EXPECT_EQ(wrong, 0);
}

// Velocity kept as active tiles imports as the same velocity kept voxel by voxel: centred (the
// upper faces of a tile's last voxels are the next tile's, or the background) and, at twice the
// voxel size, sampled cell by cell, which also keeps the frame from depending on how threads
// shared the work. A mask of another transform is sampled at the nearest voxel.
TEST_F(VdbImport, TiledVelocityImportsAsItsVoxelsDo) {
    for (double size : {0.1, 0.2}) {
        SCOPED_TRACE(size);
        const std::string file = dir.file("tiles.vdb");
        writeTiledVelocity(file, size);
        RawFrame tiles, leaves;
        ASSERT_EQ(import(file, tiles,
                         {{"density", 2, 1.0f},
                          {"tiles.x", 4, 1.0f},
                          {"tiles.y", 5, 1.0f},
                          {"tiles.z", 6, 1.0f},
                          {"mask", 1, 1.0f}}),
                  0);
        ASSERT_EQ(import(file, leaves,
                         {{"density", 2, 1.0f},
                          {"leaves.x", 4, 1.0f},
                          {"leaves.y", 5, 1.0f},
                          {"leaves.z", 6, 1.0f}}),
                  0);
        ASSERT_EQ(tiles.cellCount(), 32 * 32 * 32);
        ASSERT_EQ(leaves.cellCount(), 32 * 32 * 32);
        const IndexBox box{{0, 0, 0}, {31, 31, 31}};
        GridTruth truth(file, "leaves");
        std::int64_t differ = 0, wrong = 0;
        for (int c = 0; c < 3; ++c) {
            const float* a = tiles.fields().channels[4 + c];
            const float* b = leaves.fields().channels[4 + c];
            for (std::int64_t i = 0; i < tiles.cellCount(); ++i)
                differ += bitsOf(a[i]) != bitsOf(b[i]);
            if (size == 0.1) {
                const std::vector<float> centred = truth.centred(c, box);
                for (std::size_t i = 0; i < centred.size(); ++i)
                    wrong += bitsOf(a[i]) != bitsOf(centred[i]);
            }
        }
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(wrong, 0);
        // Voxel (3, 3, 3) of the mask is the nearest voxel of cells 3 (same size), or 5 and 6.
        const std::vector<int> on = size == 0.1 ? std::vector<int>{3} : std::vector<int>{5, 6};
        std::int64_t misplaced = 0;
        for (int z = 0; z < 32; ++z)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x) {
                    auto in = [&](int v) { return std::find(on.begin(), on.end(), v) != on.end(); };
                    const float expected = in(x) && in(y) && in(z) ? 1.0f : 0.0f;
                    misplaced += tiles.fields().channels[1][x + 32 * (y + 32 * z)] != expected;
                }
        EXPECT_EQ(misplaced, 0);
    }
}

TEST_F(VdbImport, TheCellLimitComesFromTheEnvironment) {
    const std::string file = dir.file("fog.vdb");
    writeFogVolume(file);
    RawFrame probe;
    ASSERT_EQ(import(file, probe, {{"density", 2, 1.0f}}, true), 0);
    const std::int64_t cells = probe.cellCount();
    struct Case {
        std::string limit;
        int result;
    };
    for (const Case& c : {Case{std::to_string(cells - 1), 13}, Case{std::to_string(cells), 0},
                          Case{"junk", 0}, Case{"0", 0}}) {
        SCOPED_TRACE(c.limit);
        osk::test::ScopedEnv env("OSKLOADER_MAX_CELLS", c.limit.c_str());
        RawFrame frame;
        EXPECT_EQ(import(file, frame, {{"density", 2, 1.0f}}), c.result);
    }
}

TEST_F(VdbImport, RefusalsLeaveTheFrameEmpty) {
    const std::string fog = dir.file("fog.vdb");
    writeFogVolume(fog);
    const std::string bytes = osk::test::readFile(fog);
    const std::string frustum = dir.file("frustum.vdb");
    writeFrustum(frustum);
    const std::string far = dir.file("far.vdb");
    writeFarApartVoxels(far);

    struct Case {
        const char* what;
        std::string file;
        std::vector<Mapping> mappings;
        int result;  // full and header-only alike
    };
    const std::vector<Case> cases = {
        {"missing file", dir.file("missing.vdb"), {{"density", 2, 1.0f}}, 3},
        {"not OpenVDB", dir.write("text.vdb", "VDB? no."), {{"density", 2, 1.0f}}, 3},
        // The last grid's voxels are cut off (its header is intact, OpenVDB reads it).
        {"cut short",
         dir.write("cut.vdb", bytes.substr(0, bytes.size() - 100)),
         {{"vel.x", 4, 1.0f}},
         3},
        {"no mapped grid", fog, {{"smoke", 2, 1.0f}, {"vel.w", 4, 1.0f}}, 4},
        {"no mappings", fog, {}, 4},
        {"frustum", frustum, {{"density", 2, 1.0f}}, 6},
        // 1101^3 cells: beyond the default limit of 2^30, refused before anything is allocated.
        {"beyond the cell limit", far, {{"density", 2, 1.0f}}, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool headerOnly : {false, true}) {
            RawFrame frame;
            const int result = import(c.file, frame, c.mappings, headerOnly);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(*frame.fields().channelsMask, 0u);
            for (int k = 0; k < 32; ++k) EXPECT_EQ(frame.fields().channels[k], nullptr);
        }
    }
    RawFrame frame;
    int keep = 0;
    oskplugin::GridMapping m = {"density", 2, 1.0f, 0, 0};
    EXPECT_EQ(VdbLinkModule::get().importFrame(nullptr, frame.frame(), &keep, false, &m, 1), 1);
    EXPECT_EQ(VdbLinkModule::get().importFrame(fog.c_str(), nullptr, &keep, false, &m, 1), 1);
    EXPECT_EQ(
        VdbLinkModule::get().importFrame(fog.c_str(), frame.frame(), &keep, false, nullptr, 1), 1);
}

}  // namespace
}  // namespace vdbtest
