// What GetAvailableChannels lists, which layers an import takes from which partition, and
// where the frame is placed in world space.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "../TestHostServices.h"
#include "F3dLinkPlugin.h"
#include "Field3dWriter.h"
#include "support/TempDir.h"

namespace f3dtest {
namespace {

using Listing = std::vector<std::pair<std::string, bool>>;

VoxelValue constant(double v) {
    return [v](int, int, int, int) { return v; };
}

const Box kCube = {0, 0, 0, 3, 3, 3};

// Two partitions of one name with the same Null mapping; the second repeats "density".
std::string writeTwoPartitions(const osk::test::TempDir& dir, const Box& secondWindow = kCube) {
    std::string path = dir.file("two.f3d");
    Field3dWriter w(path);
    w.nullPartition("fluid.0");
    w.dense("density", kCube, kCube, 1, Precision::Float, constant(1.0));
    w.mac("v_mac", kCube, kCube, Precision::Float, [](int, int, int, int) { return 0.0; });
    w.dense("temperature", kCube, kCube, 1, Precision::Half, constant(2.0));
    w.nullPartition("fluid.1");
    w.dense("density", kCube, secondWindow, 1, Precision::Float, constant(3.0));
    w.dense("Cd", kCube, secondWindow, 3, Precision::Float, constant(4.0));
    return path;
}

TEST(F3dLinkListing, PartitionAndLayerOrderVectorsFlaggedRepeatsQualified) {
    ASSERT_TRUE(F3dLinkPlugin::instance().ready());
    osk::test::TempDir dir;
    Listing expected = {{"density", false}, {"temperature", false}, {"v_mac(x)", true},
                        {"v_mac(y)", true}, {"v_mac(z)", true},     {"Cd(x)", true},
                        {"Cd(y)", true},    {"Cd(z)", true},        {"fluid.1/density", false}};
    EXPECT_EQ(expected, listChannels(writeTwoPartitions(dir)));
}

TEST(F3dLinkListing, FilesThatAreNotField3DListNothing) {
    osk::test::TempDir dir;
    EXPECT_TRUE(listChannels(dir.file("missing.f3d")).empty());
    EXPECT_TRUE(listChannels(dir.write("text.f3d", "not an HDF5 file at all")).empty());
    EXPECT_TRUE(listChannels(dir.write("ogawa.f3d", std::string("Ogawa\xff\x00\x01", 8))).empty());
    // An HDF5 file without partitions.
    std::string empty = dir.file("empty.f3d");
    { Field3dWriter w(empty); }
    EXPECT_TRUE(listChannels(empty).empty());
}

// An empty sparse layer over 1100^3 voxels takes a few kilobytes and would make 5 GB of every
// channel: refused before anything is allocated, header-only imports too.
TEST(F3dLinkImport, FramesBeyondTheCellLimitAreRefused) {
    osk::test::TempDir dir;
    const std::string path = dir.file("huge.f3d");
    {
        Field3dWriter w(path);
        w.nullPartition("fluid.0");
        const Box huge = {0, 0, 0, 1099, 1099, 1099};
        w.sparse("density", huge, huge, 1, Precision::Float, 6, constant(0.0),
                 [](int, int, int) { return false; }, [](int, int) { return 0.0; });
    }
    for (bool headerOnly : {false, true}) {
        TestFrame frame;
        EXPECT_EQ(kBeyondCellLimit, importFrame(path, frame, {{"density", 2}}, headerOnly));
        EXPECT_TRUE(frame.untouched());
    }
}

TEST(F3dLinkImport, NamesSelectLayersOfEitherPartition) {
    osk::test::TempDir dir;
    std::string path = writeTwoPartitions(dir);
    TestFrame frame;
    // Unknown names, channel 18 and a channel already filled are passed over; an axis letter
    // may be a capital.
    ASSERT_EQ(kOk, importFrame(path, frame,
                               {{"smoke", 3},
                                {"fluid.1/density", 2},
                                {"fluid.0/temperature", 1},
                                {"density", 2},
                                {"density", 18},
                                {"density", 32},
                                {"Cd(Y)", 8}}));
    EXPECT_EQ((1u << 1) | (1u << 2) | (1u << 8), frame.mask());
    EXPECT_EQ(3.0f, frame.channel(2)[0]);
    EXPECT_EQ(2.0f, frame.channel(1)[63]);
    EXPECT_EQ(4.0f, frame.channel(8)[5]);

    TestFrame none;
    EXPECT_EQ(kNoMappedLayer, importFrame(path, none, {{"smoke", 2}, {"density", -1}}));
    EXPECT_TRUE(none.untouched());
}

// A layer of another data window or placement is resampled trilinearly onto the cells of the
// smoke layer (else the first mapped one): its values hold at its cell centres, its edge values
// out to the edge of its window, and nothing (0) beyond.
TEST(F3dLinkImport, LayersOfAnotherWindowOrPlacementAreResampled) {
    osk::test::TempDir dir;
    const std::string path = dir.file("coarse.f3d");
    {
        Field3dWriter w(path);
        w.nullPartition("a.0");
        w.dense("density", kCube, kCube, 1, Precision::Float, constant(1.0));
        // Two cells per axis over the same unit cube, valued by their x index.
        const Box coarse = {0, 0, 0, 1, 1, 1};
        w.dense("vel", coarse, coarse, 3, Precision::Float,
                [](int x, int, int, int c) { return c == 0 ? x : 0.0; });
        // Shifted by one cell along z: the frame's first slice lies outside it.
        w.nullPartition("a.1");
        w.dense("temperature", kCube, {0, 0, 1, 3, 3, 4}, 1, Precision::Float, constant(3.0));
        w.frustumPartition("b.0");
        w.dense("fuel", kCube, kCube, 1, Precision::Float, constant(1.0));
    }
    TestFrame frame;
    osk::test::TestHostServices log(F3dLinkPlugin::instance().setHostServices);
    ASSERT_EQ(kOk, importFrame(path, frame,
                               {{"vel(x)", 4}, {"density", 2}, {"temperature", 1}, {"vel(y)", 5}}));
    EXPECT_EQ(64, frame.cells());
    // Cell i's centre is at (i + 0.5) / 4, vel's cell c at (c + 0.5) / 2.
    const float vx[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (int z = 0; z < 4; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int i = x + 4 * (y + 4 * z);
                EXPECT_EQ(vx[x], frame.channel(4)[i]) << i;
                EXPECT_EQ(0.0f, frame.channel(5)[i]) << i;
                EXPECT_EQ(1.0f, frame.channel(2)[i]) << i;
                EXPECT_EQ(z == 0 ? 0.0f : 3.0f, frame.channel(1)[i]) << i;
            }
    const std::string file = "f3dlink: \"" + path + "\": layer \"";
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{
                  file + "a.0/vel\" has another data window or placement than \"a.0/density\"; "
                         "resampled onto it (trilinear)\n",
                  file + "a.1/temperature\" has another data window or placement than "
                         "\"a.0/density\"; resampled onto it (trilinear)\n"}));

    TestFrame refused;
    EXPECT_EQ(kUnsupportedMapping, importFrame(path, refused, {{"density", 2}, {"fuel", 10}}));
    EXPECT_TRUE(refused.untouched());
}

// The world centre of Field3D voxel v, computed the long way: index space to local to world.
void worldCentre(const Matrix4& m, const Box& extents, const int v[3], double out[3]) {
    double local[3];
    for (int a = 0; a < 3; ++a)
        local[a] = (v[a] + 0.5 - extents[a]) / (extents[a + 3] - extents[a] + 1);
    for (int c = 0; c < 3; ++c)
        out[c] = local[0] * m.m[0][c] + local[1] * m.m[1][c] + local[2] * m.m[2][c] + m.m[3][c];
}

TEST(F3dLinkPlacement, CellCentresLandWhereTheMappingPutsTheirVoxels) {
    Matrix4 rotated = Matrix4::identity();
    // Axes scaled differently and turned, plus an offset.
    double axes[4][3] = {{0.0, 8.0, 0.0}, {-3.0, 0.0, 0.0}, {0.0, 0.0, 10.0}, {5.0, -2.0, 1.5}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) rotated.m[r][c] = axes[r][c];
    Matrix4 later = rotated;  // a second time sample
    later.m[3][0] += 2.0;
    later.m[0][1] = 12.0;
    Matrix4 between = rotated;  // halfway between samples at t = -1 and t = 1
    between.m[3][0] += 1.0;
    between.m[0][1] = 10.0;
    auto flat = [](const Matrix4& m) { return std::vector<double>(&m.m[0][0], &m.m[0][0] + 16); };
    const Box extents = {-4, 2, 0, 11, 9, 19}, window = {-2, 3, 5, 6, 8, 9};
    struct Case {
        const char* what;
        bool null;
        Matrix4 matrix;  // what the mapping means
        Box extents, window;
        std::function<void(hid_t)> mapping;  // changes to the written Matrix mapping
    } cases[] = {
        {"null mapping", true, Matrix4::identity(), {0, 0, 0, 9, 4, 7}, {0, 0, 0, 9, 4, 7}, {}},
        {"matrix, window inside extents", false, rotated, extents, window, {}},
        {"matrix, window beyond extents",
         false,
         rotated,
         {0, 0, 0, 3, 3, 3},
         {-2, 1, 2, 5, 4, 6},
         {}},
        {"matrix before time samples", false, rotated, extents, window,
         [&](hid_t g) {
             for (const char* a : {"num_time_samples", "time_0", "matrix_0"}) H5Adelete(g, a);
             writeDoubleAttribute(g, "MatrixFieldMapping data", flat(rotated));
         }},
        {"no time samples", false, Matrix4::identity(), extents, window,
         [](hid_t g) { writeIntAttribute(g, "num_time_samples", {0}); }},
        {"samples around time 0", false, between, extents, window,
         [&](hid_t g) {
             writeIntAttribute(g, "num_time_samples", {2});
             writeFloatAttribute(g, "time_0", {-1.0f});
             writeFloatAttribute(g, "time_1", {1.0f});
             writeDoubleAttribute(g, "matrix_1", flat(later), 2);
         }},
        {"all samples before time 0", false, later, extents, window,
         [&](hid_t g) {
             writeIntAttribute(g, "num_time_samples", {2});
             writeFloatAttribute(g, "time_0", {-2.0f});
             writeFloatAttribute(g, "time_1", {-1.0f});
             writeDoubleAttribute(g, "matrix_1", flat(later), 2);
         }},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.what);
        osk::test::TempDir dir;
        std::string path = dir.file("placed.f3d");
        {
            Field3dWriter w(path);
            if (t.null)
                w.nullPartition("p.0");
            else
                w.matrixPartition("p.0", rotated);
            w.dense("density", t.extents, t.window, 1, Precision::Float, constant(1.0));
        }
        if (t.mapping) editObject(path, "p.0/mapping", t.mapping);
        TestFrame frame;
        ASSERT_EQ(kOk, importFrame(path, frame, {{"density", 2}}));
        const std::int32_t* r = frame.fields().resolution;
        const float* tm = frame.fields().gridTm;
        for (int a = 0; a < 3; ++a) ASSERT_EQ(t.window[a + 3] - t.window[a] + 1, r[a]);
        for (int cell : {0, 1, int(frame.cells() - 1)}) {
            int abc[3] = {cell % r[0], cell / r[0] % r[1], cell / r[0] / r[1]};
            int v[3];
            for (int a = 0; a < 3; ++a) v[a] = t.window[a] + abc[a];
            double want[3];
            worldCentre(t.matrix, t.extents, v, want);
            for (int c = 0; c < 3; ++c) {
                double got = tm[9 + c] + abc[0] * tm[c] + abc[1] * tm[3 + c] + abc[2] * tm[6 + c];
                EXPECT_NEAR(want[c], got, 1e-5) << "cell " << cell << " axis " << c;
            }
        }
    }
}

// Forms a tolerant reader accepts though Field3D itself writes others: a variable-length
// string, a scalar numeric attribute, 64-bit integers.
TEST(F3dLinkListing, TolerantAttributeForms) {
    osk::test::TempDir dir;
    std::string path = dir.file("tolerant.f3d");
    {
        Field3dWriter w(path);
        w.nullPartition("p.0");
        w.dense("density", kCube, kCube, 1, Precision::Float, constant(7.0));
    }
    editObject(path, "p.0/density", [](hid_t g) {
        H5Adelete(g, "class_name");
        hid_t type = H5Tcopy(H5T_C_S1);
        H5Tset_size(type, H5T_VARIABLE);
        hid_t scalar = H5Screate(H5S_SCALAR);
        hid_t a = H5Acreate2(g, "class_name", type, scalar, H5P_DEFAULT, H5P_DEFAULT);
        const char* text = "DenseField";
        H5Awrite(a, type, &text);
        H5Aclose(a);
        H5Adelete(g, "components");
        a = H5Acreate2(g, "components", H5T_STD_I32LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
        int one = 1;
        H5Awrite(a, H5T_NATIVE_INT, &one);
        H5Aclose(a);
        H5Adelete(g, "data_window");
        hsize_t six = 6;
        hid_t space = H5Screate_simple(1, &six, nullptr);
        a = H5Acreate2(g, "data_window", H5T_STD_I64LE, space, H5P_DEFAULT, H5P_DEFAULT);
        long long box[6] = {0, 0, 0, 3, 3, 3};
        H5Awrite(a, H5T_NATIVE_LLONG, box);
        H5Aclose(a);
        H5Sclose(space);
        H5Sclose(scalar);
        H5Tclose(type);
    });
    EXPECT_EQ((Listing{{"density", false}}), listChannels(path));
    TestFrame frame;
    ASSERT_EQ(kOk, importFrame(path, frame, {{"density", 2}}));
    EXPECT_EQ(7.0f, frame.channel(2)[63]);
}

}  // namespace
}  // namespace f3dtest
